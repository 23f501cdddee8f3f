// The extension disturb._core: the C++ core's run, reader, evaluation, exact geometry and collector
// for the Python package disturb (python/disturb/__init__.py holds what the user calls).
//
// Every call into the core runs under HOSTCALL with the GIL released: a fault comes back as
// disturb.Fault (an interrupt as KeyboardInterrupt), and the process is as before the call.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#ifdef DISTURB_LAPLACE
#include "python/unpylap.h"
#endif
#include "geometry/unexact.h"
#include "indirect/unindcos.h"
#include "check/unshape.h"
#include "collect/uncolang.h"
#include "collect/uncolout.h"
#include "collect/uncolrun.h"
#include "collect/unfamerr.h"
#include "record/unfolder.h"
#include "options/unoption.h"
#include "record/unrunrec.h"
#include "evaluate/unevalua.h"
#include "run/uninproc.h"
#include "python/unpycall.h"
#include "runtime/unhost.h"
#include "runtime/unthreads.h"
#include "store/unallvar.h"
#include "store/ungetmem.h"
#include "store/unrowini.h"
#include "store/unrowpow.h"
#include "text/unrowtxt.h"

namespace py = pybind11;

namespace {

using TLDARRAY = py::array_t<long double, py::array::c_style | py::array::forcecast>;

// One series of a run, as its file holds it: the terms in file order, in the buffer the reader filled
// (numpy's arrays of the series are views of it).
struct TPYSERIES {
    std::string KIND, NAME, STAMP;
    int DEGREE = -1, ORDER = -1;
    TROWPTR BUF;
    int64_t N = 0;
    std::once_flag PLANNED;
    TEVALPLAN PLAN;
    TPYSERIES() = default;
    TPYSERIES(const TPYSERIES &) = delete;
    TPYSERIES &operator=(const TPYSERIES &) = delete;
    ~TPYSERIES()
    {
        std::free(BUF.P);
        // A large series' pages go back to the system at once (a freed run keeps no memory).
        if (BUF.CAP > (1 << 14)) malloc_trim(0);
    }
    const TROWVAR *TERMS() const { return BUF.P; }
    const TEVALPLAN &PLANNEDFOR()
    {
        std::call_once(PLANNED, [&] { EVALPREPARE(TERMS(), N, PLAN); });
        return PLAN;
    }
};
using TPYSERIESPTR = std::shared_ptr<TPYSERIES>;

// Reads the series file PATH with the program's reader into S, its keys checked as disturb-check
// checks them; a file that cannot be read or is malformed is bad input, as it is to the tools. Safe
// on several threads at once, each on a series of its own.
void READSERIES(const std::string &PATH, TPYSERIES &S)
{
    const INPUTFAULTS input;
    int32_t m = 0;
    REATXTFILE(PATH, m, S.BUF);
    S.N = m;
    if (S.ORDER >= 0) {
        const std::string why = KEYFAULT(S.KIND, S.DEGREE, S.ORDER, S.TERMS(), m);
        if (!why.empty()) FAULTFILE("load", PATH, 0, why);
    }
}

// One series file of a run: its path, kind, degree and order (-1 when unknown).
using TPYFILE = std::tuple<std::string, std::string, int, int>;

// Reads the series files FILES on THREADS threads, one file a task, the largest first so that the
// tasks that start last are short; a file of its own gets the threads for its parts.
std::vector<TPYSERIESPTR> READFILES(const std::vector<TPYFILE> &FILES, int THREADS)
{
    const int threads = THREADSOF(THREADS);
    const size_t n = FILES.size();
    std::vector<TPYSERIESPTR> out(n);
    std::vector<std::pair<long long, size_t>> bysize(n);
    for (size_t k = 0; k < n; ++k) {
        auto s = std::make_shared<TPYSERIES>();
        std::tie(s->NAME, s->KIND, s->DEGREE, s->ORDER) = FILES[k];
        out[k] = s;
        struct stat st;
        bysize[k] = {stat(s->NAME.c_str(), &st) == 0 ? -(long long)st.st_size : 0, k};
    }
    std::sort(bysize.begin(), bysize.end());
    INCORE("load", [&] {
        RECNULLO();
        THREADCOUNT = threads;
        TXTTHREADS = n > 1 ? 1 : threads;
        PARALLELTASKS((int)n, threads, [&](int i) { READSERIES(out[bysize[(size_t)i].second]->NAME, *out[bysize[(size_t)i].second]); });
        // The reader's buffers are the size of the largest file: not kept between calls.
        TXTFREEBUFFERS();
    });
    malloc_trim(0);
    return out;
}

// A read-only numpy view of one field of every term of S, which it keeps alive: SHAPE and STRIDES in
// the buffer, from the field at OFFSET.
py::array TERMVIEW(const TPYSERIESPTR &S, py::dtype DTYPE, std::vector<py::ssize_t> SHAPE,
                   std::vector<py::ssize_t> STRIDES, size_t OFFSET)
{
    static const TROWVAR none{};
    const char *at = S->N > 0 ? reinterpret_cast<const char *>(S->TERMS()) + OFFSET
                              : reinterpret_cast<const char *>(&none) + OFFSET;
    py::array a(DTYPE, SHAPE, STRIDES, at, py::cast(S));
    a.attr("setflags")(py::arg("write") = false);
    return a;
}

// The series files of a folder with their head lines, refused as disturb-check refuses a folder: none
// at all, a line 2 without an order, files of different runs, a run stopped before its end (no
// record, and puf files missing). The heads are read in the core: a file the reader refuses (a FIFO,
// a link, a folder, unreadable) is a disturb.Fault, never the end of the process.
py::list FINDSERIES(const std::string &DIR)
{
    std::vector<TCHKFILE> files;
    std::string why;
    INCORE("find", [&] {
        if (!FINDFILES(DIR, files, why)) return;
        if (files.empty()) {
            why = "no series files (pecNN.txt, polNN.txt, pufNN.txt) in '" + DIR + "'";
            return;
        }
        for (TCHKFILE &f : files)
            if (!READHEAD(f, why)) {
                why = f.PATH + ": " + why;
                return;
            }
        const std::vector<std::string> mixed = MIXEDRUNS(files);
        if (!mixed.empty()) {
            why = "'" + DIR + "' mixes runs:";
            for (const std::string &m : mixed) why += " " + m + ";";
            return;
        }
        TRUNREC rec;
        std::string bad;
        if (LOADRUNREC(DIR, rec, bad) == 0) {
            std::vector<TFOLDERFILE> named;
            for (const TCHKFILE &f : files) named.push_back({f.NAME, f.PREFIX, f.N, f.STAMP});
            const std::string stopped = STOPPEDRUN(named);
            if (!stopped.empty()) why = "'" + DIR + "': " + STOPPEDRUNTEXT + " (" + stopped + ")";
        }
    });
    if (!why.empty()) throw py::value_error(why);
    py::list out;
    for (const TCHKFILE &f : files) {
        py::dict d;
        d["kind"] = f.PREFIX;
        d["degree"] = f.N;
        d["name"] = f.NAME;
        d["path"] = f.PATH;
        d["order"] = f.ORDER;
        d["stamp"] = f.STAMP;
        out.append(d);
    }
    return out;
}

// The run record of a folder as a dict, None where it has none (or this build reads none); refused
// (ValueError) as the tools refuse it: a record that is a link, a FIFO, unreadable, too large or not
// a record, or a folder whose files are not those it lists (read on THREADS threads, a file each).
// Read in the core: a failed allocation on any of those threads is a disturb.Fault.
py::object RECORD(const std::string &DIR, int THREADS)
{
    const int threads = THREADSOF(THREADS);
    TRUNREC rec;
    std::string why;
    int got = 0;
    std::vector<std::string> faults;
    INCORE("record", [&] {
        got = LOADRUNREC(DIR, rec, why);
        if (got == 1) faults = VERIFYRUNREC(DIR, rec, threads);
    });
    if (got < 0) throw py::value_error(why);
    if (got == 0) return py::none();
    if (!faults.empty()) {
        std::string t = "'" + DIR + "' is not the run of its record:";
        for (const std::string &l : faults) t += " " + l + ";";
        throw py::value_error(t);
    }
    py::dict d;
    d["program"] = rec.PROGRAM;
    d["version"] = rec.VERSION;
    d["arguments"] = rec.ARGUMENTS;
    d["degree"] = rec.DEGREE;
    d["orders"] = rec.ORDERS;
    d["order_of_degree"] = rec.ORDEROFDEGREE;
    d["cut"] = rec.CUT;
    d["threads"] = rec.THREADS;
    d["start"] = rec.START;
    d["end"] = rec.END;
    py::list files;
    for (const TRUNFILE &x : rec.FILES) {
        py::dict e;
        e["name"] = x.NAME;
        e["kind"] = x.KIND;
        e["degree"] = x.DEGREE;
        e["order"] = x.ORDER;
        e["terms"] = x.TERMS;
        e["sha256"] = x.SHA256;
        e["sha256_body"] = x.SHA256BODY;
        files.append(e);
    }
    d["files"] = files;
    return d;
}

// A folder held for reading (a shared lock, as the tools hold it) while the module loads it: no run
// writes into it meanwhile, and one that writes now makes the load refuse it.
struct TPYHOLD {
    int FD = -1;
    explicit TPYHOLD(const std::string &DIR)
    {
        FD = open(DIR.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FD < 0) throw py::value_error("cannot open the folder '" + DIR + "': " + std::strerror(errno));
        int rc;
        do rc = flock(FD, LOCK_SH | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        // A file system without locks is read as it stands, as the tools read it.
        if (rc != 0 && errno == EWOULDBLOCK) {
            close(FD);
            FD = -1;
            throw py::value_error("'" + DIR + "' is being written by a run: load it when the run has ended");
        }
    }
    void RELEASE()
    {
        if (FD >= 0) close(FD);
        FD = -1;
    }
    ~TPYHOLD() { RELEASE(); }
    TPYHOLD(const TPYHOLD &) = delete;
    TPYHOLD &operator=(const TPYHOLD &) = delete;
};

// Series S1 .. SN one after another, as one series of KIND.
std::shared_ptr<TPYSERIES> CONCAT(const std::vector<TPYSERIESPTR> &PARTS, const std::string &KIND)
{
    auto s = std::make_shared<TPYSERIES>();
    s->KIND = KIND;
    int64_t n = 0;
    for (const TPYSERIESPTR &p : PARTS) {
        n += p->N;
        s->DEGREE = std::max(s->DEGREE, p->DEGREE);
    }
    INCORE("expansion", [&] {
        ROWROOM(s->BUF, n);
        TROWVAR *at = s->BUF.P;
        for (const TPYSERIESPTR &p : PARTS) at = std::copy(p->TERMS(), p->TERMS() + p->N, at);
        s->N = n;
    });
    return s;
}

// Points as an (N, 12) array of long doubles.
const TLDARRAY &POINTS(const TLDARRAY &X)
{
    if (X.ndim() != 2 || X.shape(1) != EVALDIM) throw py::value_error("points must be an array of shape (N, 12)");
    return X;
}

py::object EVALUATE(const TPYSERIESPTR &S, const TLDARRAY &XIN, bool GRADIENT, int THREADS)
{
    const TLDARRAY X = POINTS(XIN);
    const py::ssize_t n = X.shape(0);
    TLDARRAY V(n);
    TLDARRAY G(std::vector<py::ssize_t>{GRADIENT ? n : 0, EVALDIM});
    const long double *x = X.data();
    long double *v = V.mutable_data(), *g = GRADIENT ? G.mutable_data() : nullptr;
    const int threads = THREADSOF(THREADS);
    INCORE("evaluate", [&] {
        const TEVALPLAN &P = S->PLANNEDFOR();
        THREADCOUNT = threads;
        EVALPOINTS(P, x, n, v, g);
    });
    if (GRADIENT) return py::make_tuple(V, G);
    return V;
}

// The exact 1/Delta, and the Legendre tail after degree M, at points (N, 12).
py::tuple EXACT(const TLDARRAY &XIN, int M)
{
    const TLDARRAY X = POINTS(XIN);
    const py::ssize_t n = X.shape(0);
    TLDARRAY V(n), T(n);
    const long double *x = X.data();
    long double *v = V.mutable_data(), *t = T.mutable_data();
    INCORE("exact", [&] {
        for (py::ssize_t p = 0; p < n; ++p) {
            const long double *q = x + p * EVALDIM;
            const long double sel[4] = {q[0], q[1], q[6], q[7]};
            const long double ang[6] = {q[3], q[4], q[5], q[9], q[10], q[11]};
            const TGEOM<long double> geo = GEOMOF<long double>(sel, q[2], q[8], ang);
            v[p] = RECDISTANCE(geo);
            t[p] = M >= 0 ? LEGENDRETAIL(M, geo) : 0.0L;
        }
    });
    return py::make_tuple(V, T);
}

// A collected run kept for the families' error figures.
struct TPYCOLRUN {
    TCOLRUN R;
};

// The error figures of every family at alpha X, as disturb-collect gives them with --alpha: the proven
// bound and the estimate of what the degrees above its last complete one add.
py::tuple FAMERRORS(const TPYCOLRUN &C, long double X)
{
    const py::ssize_t nf = (py::ssize_t)C.R.FAMILIES.size();
    TLDARRAY bound(nf), estimate(nf);
    long double *b = bound.mutable_data(), *e = estimate.mutable_data();
    INCORE("errors", [&] {
        // The bound depends on the powers and the last complete degree alone.
        std::map<std::pair<uint32_t, int>, long double> bounds;
        py::ssize_t i = 0;
        for (const auto &kv : C.R.FAMILIES) {
            const TFAMKEY &K = kv.first;
            const int M = FAMLASTDEGREE(C.R, FAMPOWER(K));
            uint32_t pk = 0;
            for (int j = 0; j < NUMPOW; ++j) pk = pk << 8 | (uint8_t)K.POW[j];
            auto it = bounds.find({pk, M});
            if (it == bounds.end()) it = bounds.emplace(std::make_pair(pk, M), FAMBOUND(K.POW, C.R.SIGMA, M, X)).first;
            b[i] = it->second;
            e[i] = FAMESTIMATE(K, kv.second, M, X);
            ++i;
        }
    });
    return py::make_tuple(bound, estimate);
}

// The families of a folder's puf files, in s or in sigma: the run's head and one tuple a family
// (powers, classical multipliers, type, {degree: amplitude}) in the collector's order. PART "inner" or
// "outer" adds that body's indirect part (a family of its own where the run has none).
py::dict COLLECT(const std::string &DIR, bool SIGMA, const std::string &PART, int THREADS)
{
    const bool indirect = PART != "direct";
    if (indirect && PART != "inner" && PART != "outer")
        throw py::value_error("indirect must be None, 'inner' or 'outer', not '" + PART + "'");
#ifndef DISTURB_LAPLACE
    if (indirect)
        throw py::value_error("the indirect parts come from the closed form, which this build lacks (GMP, libgmp-dev, "
                              "was not found): only indirect=None");
#endif
    const int threads = THREADSOF(THREADS);
    auto kept = std::make_shared<TPYCOLRUN>();
    TCOLRUN &R = kept->R;
    TINDCOSINES ind;
    int nmax = -1;
    INCORE("collect", [&] {
        RECNULLO();
        FREEROWMEM();
        GETROWMEM();
        THREADCOUNT = threads;
        TCOLRUN S;
        COLLECTRUN(DIR, S);
        if (SIGMA)
            SIGMARUN(S, R);
        else
            R = std::move(S);
        FREEROWMEM();
#ifdef DISTURB_LAPLACE
        if (indirect) {
            nmax = INDIRECTPOWER(R, PART == "inner");
            ind = INDIRECTCOSINES(PART == "inner", nmax, SIGMA);
            for (const auto &kv : ind) R.FAMILIES.emplace(kv.first, TFAMILY{});
        }
#endif
    });
    py::dict out;
    out["folder"] = R.DIR;
    out["degree"] = R.DEGREE;
    out["orders"] = ORDERSTEXT(R.ORDERS);
    out["sigma"] = R.SIGMA;
    out["terms"] = R.TERMS;
    out["shifted"] = R.SHIFTED;
    out["part"] = PART;
    out["indirect_power"] = PART == "inner" ? 1 : PART == "outer" ? -2 : 0;
    out["indirect_max_power"] = nmax;
    // The families as arrays, one row each: powers, multipliers, type, the number of degrees and the
    // coefficients of alpha^0 .. alpha^DEGREE (0 where a family has none), the indirect coefficient.
    const py::ssize_t nf = (py::ssize_t)R.FAMILIES.size(), nd = R.DEGREE + 1;
    py::array_t<int8_t> pw(std::vector<py::ssize_t>{nf, NUMPOW});
    py::array_t<int16_t> arg(std::vector<py::ssize_t>{nf, NUMCLA});
    py::array_t<int16_t> ndeg(nf);
    TLDARRAY coef(std::vector<py::ssize_t>{nf, nd}), indv(nf);
    py::list indexact;
    // Where a family has a degree (its amplitude there may be 0: terms that cancel).
    py::array_t<bool> has(std::vector<py::ssize_t>{nf, nd});
    bool *hp = has.mutable_data();
    std::fill(hp, hp + nf * nd, false);
    std::string types;
    py::list names;
    int8_t *pp = pw.mutable_data();
    int16_t *ap = arg.mutable_data(), *dp = ndeg.mutable_data();
    long double *cp = coef.mutable_data(), *ip = indv.mutable_data();
    std::fill(cp, cp + nf * nd, 0.0L);
    py::ssize_t i = 0;
    for (const auto &kv : R.FAMILIES) {
        const TFAMKEY &K = kv.first;
        for (int j = 0; j < NUMPOW; ++j) pp[i * NUMPOW + j] = K.POW[j];
        for (int j = 0; j < NUMCLA; ++j) ap[i * NUMCLA + j] = K.ARG[j];
        dp[i] = (int16_t)kv.second.size();
        for (const auto &na : kv.second) {
            cp[i * nd + na.first] = na.second;
            hp[i * nd + na.first] = true;
        }
        const auto it = ind.find(K);
        ip[i] = it == ind.end() ? 0.0L : it->second.VALUE;
        indexact.append(it == ind.end() ? std::string() : it->second.EXACT);
        types += K.FCS;
        names.append(FAMNAME(K, R.SIGMA));
        ++i;
    }
    out["indirect"] = indv;
    out["indirect_exact"] = indexact;
    out["powers"] = pw;
    out["multipliers"] = arg;
    out["types"] = py::array(py::dtype("S1"), {nf}, {}, types.data());
    out["degrees"] = ndeg;
    out["coefficients"] = coef;
    out["present"] = has;
    out["run"] = kept;
    out["names"] = names;
    return out;
}

// What the degrees above DEGREE can add at ALPHA (disturb-collect's tail bound).
long double TAILBOUNDAT(int DEGREE, long double ALPHA)
{
    long double v = 0;
    INCORE("tail_bound", [&] { v = TAILBOUND(DEGREE, ALPHA); });
    return v;
}

// A family of amplitudes AMPS at DEGREES summed at X as the collector sums it.
long double FAMILYVALUE(const std::vector<int> &DEGREES, const TLDARRAY &AMPS, long double X)
{
    if (AMPS.ndim() != 1 || (size_t)AMPS.shape(0) != DEGREES.size())
        throw py::value_error("family_value: one amplitude for each degree");
    long double v = 0;
    const long double *a = AMPS.data();
    INCORE("family_value", [&] {
        TFAMILY f;
        for (size_t i = 0; i < DEGREES.size(); ++i) f[DEGREES[i]] = a[i];
        v = FAMVALUE(f, X);
    });
    return v;
}

} // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The C++ core of the Python package disturb (use the package, not this module).";
    m.attr("version") = DISTURB_VERSION;
    // The most threads a call may be asked for, the programs' --threads limit.
    m.attr("THREADLIMIT") = THREADLIMIT;
    m.attr("names") = py::make_tuple(EVALNAMES[0], EVALNAMES[1], EVALNAMES[2], EVALNAMES[3], EVALNAMES[4], EVALNAMES[5],
                                     EVALNAMES[6], EVALNAMES[7], EVALNAMES[8], EVALNAMES[9], EVALNAMES[10], EVALNAMES[11]);

    // A fault of the core: disturb.Fault with its parts, an interrupt as KeyboardInterrupt.
    py::register_exception_translator(FAULTTOPYTHON);

    py::class_<TPYSERIES, TPYSERIESPTR>(m, "Series", "One series: its terms as the file holds them.")
        .def_readonly("kind", &TPYSERIES::KIND)
        .def_readonly("degree", &TPYSERIES::DEGREE)
        .def_readonly("order", &TPYSERIES::ORDER)
        .def_readonly("name", &TPYSERIES::NAME)
        .def("__len__", [](const TPYSERIES &s) { return s.N; })
        .def("amplitudes", [](const TPYSERIESPTR &s) {
            return TERMVIEW(s, py::dtype::of<long double>(), {s->N}, {sizeof(TROWVAR)}, offsetof(TROWVAR, AMP));
        })
        .def("powers", [](const TPYSERIESPTR &s) {
            return TERMVIEW(s, py::dtype::of<int8_t>(), {s->N, NUMSEL}, {sizeof(TROWVAR), 1}, offsetof(TROWVAR, MEC));
        })
        .def("multipliers", [](const TPYSERIESPTR &s) {
            return TERMVIEW(s, py::dtype::of<int8_t>(), {s->N, MAXARG}, {sizeof(TROWVAR), 1}, offsetof(TROWVAR, MAR));
        })
        .def("types", [](const TPYSERIESPTR &s) {
            return TERMVIEW(s, py::dtype("S1"), {s->N}, {sizeof(TROWVAR)}, offsetof(TROWVAR, FCS));
        })
        .def("evaluate", &EVALUATE, py::arg("points"), py::arg("gradient") = false, py::arg("threads") = 0);

    m.def("run", [](int degree, const std::string &orders, const std::string &cut, int threads, const std::string &folder,
                    bool quiet, const std::vector<std::string> &arguments) {
        TRUNCHOICE c;
        std::string why;
        c.DEGREE = degree;
        c.CUTTEXT = cut;
        c.VERSION = DISTURB_VERSION;
        c.ARGUMENTS = arguments;
        if (!PARSEORDERS(orders, c.ORDERS, why)) throw py::value_error("orders: " + why);
        if (!PARSECUT(cut, c.CUT, why)) throw py::value_error("cut: " + why);
        c.THREADS = THREADSOF(threads);
        c.FOLDER = folder;
        c.QUIET = quiet;
        if (!BOORUNCHOICE(c, why)) throw py::value_error(why);
        INCORE("run", [&] { RUNINPROCESS(c); });
        // The pool's threads end with the call, and their buffers with them: their pages go back now.
        malloc_trim(0);
        return c.REMOVED;
    }, py::arg("degree"), py::arg("orders"), py::arg("cut"), py::arg("threads"), py::arg("folder"), py::arg("quiet"),
       py::arg("arguments"));
    m.def("orders_text", [](const std::string &orders) {
        std::vector<TORDERITEM> t;
        std::string why;
        if (!PARSEORDERS(orders, t, why)) throw py::value_error("orders: " + why);
        return ORDERSTEXT(t);
    });
    m.def("order_of", [](const std::string &orders, int degree) {
        std::vector<TORDERITEM> t;
        std::string why;
        if (!PARSEORDERS(orders, t, why)) throw py::value_error("orders: " + why);
        return (int)ORDEROF(t, (uint8_t)degree);
    });
    m.def("find", &FINDSERIES, py::arg("folder"));
    m.def("record", &RECORD, py::arg("folder"), py::arg("threads") = 0);
    m.attr("reads_records") = RUNRECREADS;
    m.def("read_files", &READFILES, py::arg("files"), py::arg("threads") = 0);
    m.def("concat", &CONCAT, py::arg("parts"), py::arg("kind"));
    py::class_<TPYHOLD>(m, "Hold", "A folder held for reading (a shared lock) until released.")
        .def(py::init<const std::string &>(), py::arg("folder"))
        .def("release", &TPYHOLD::RELEASE)
        .def("__enter__", [](TPYHOLD &h) -> TPYHOLD & { return h; }, py::return_value_policy::reference)
        .def("__exit__", [](TPYHOLD &h, py::args) { h.RELEASE(); });
    py::class_<TPYCOLRUN, std::shared_ptr<TPYCOLRUN>>(m, "CollectedRun", "A collected run, for its error figures.")
        .def("errors", &FAMERRORS, py::arg("alpha"));
    m.def("exact", &EXACT, py::arg("points"), py::arg("degree") = -1);
    m.def("collect", &COLLECT, py::arg("folder"), py::arg("sigma"), py::arg("part") = "direct", py::arg("threads") = 0);
#ifdef DISTURB_LAPLACE
    m.attr("has_indirect") = true;
    BINDLAPLACE(m);
#else
    m.attr("has_indirect") = false;
#endif
    m.def("tail_bound", &TAILBOUNDAT);
    m.def("family_value", &FAMILYVALUE);
}
