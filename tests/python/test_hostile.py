"""The module against a hostile folder and a failing machine: every refusal is a disturb.Fault or a
ValueError in the caller's interpreter, never its end; a folder is read only as the tools read it;
runs from several threads work; a freed run gives its memory back."""

import fcntl
import os
import signal
import subprocess
import sys
import textwrap
import threading

import pytest

import disturb

DISTURB = os.environ.get("DISTURB_EXE", "disturb")
ROOT = os.geteuid() == 0


def small_run(folder, degree=4):
    subprocess.run([DISTURB, "--degree", str(degree), "--orders", "6", "--out", str(folder)], check=True,
                   stdout=subprocess.DEVNULL)


def in_child(code, timeout=60):
    """CODE run by a fresh interpreter with the module (its last line printed "refused: ..." or
    "loaded"): the child's status, output and error."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    p = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                       timeout=timeout, env=env)
    return p.returncode, p.stdout, p.stderr


def replace_with(path, how):
    os.remove(path)
    if how == "fifo":
        os.mkfifo(path)
    elif how == "dev_zero":
        os.symlink("/dev/zero", path)
    elif how == "folder":
        os.mkdir(path)
    elif how == "copy_link":
        pass  # made by the caller
    else:
        raise AssertionError(how)


LOAD = """
    import sys, disturb
    try:
        disturb.load(sys.argv[1] if len(sys.argv) > 1 else %r)
        print("loaded")
    except (ValueError, disturb.Fault) as e:
        print("refused:", e)
"""


@pytest.mark.parametrize("how", ["fifo", "dev_zero", "folder", "unreadable", "copy_link"])
@pytest.mark.parametrize("name,record", [("pec02.txt", True), ("pec02.txt", False), ("puf03.txt", False),
                                         ("disturb-run.json", True)])
def test_a_hostile_file_is_refused_in_the_interpreter(tmp_path, name, record, how):
    if how == "unreadable" and ROOT:
        pytest.skip("a file is never unreadable to root")
    small_run(tmp_path / "o")
    if not record:
        os.remove(tmp_path / "o" / "disturb-run.json")
    path = tmp_path / "o" / name
    if how == "unreadable":
        os.chmod(path, 0)
    elif how == "copy_link":
        os.rename(path, tmp_path / "copy")
        os.symlink("../copy", path)
    else:
        replace_with(path, how)
    status, out, err = in_child(LOAD % str(tmp_path / "o"), timeout=30)
    assert status == 0, err
    assert out.startswith("refused:"), out + err


def test_a_huge_record_is_refused_without_reading_it(tmp_path):
    small_run(tmp_path / "o")
    with open(tmp_path / "o" / "disturb-run.json", "r+b") as f:
        f.truncate(1 << 30)
    with pytest.raises(ValueError, match="larger than any record"):
        disturb.load(tmp_path / "o")


def test_a_tampered_file_with_an_unreadable_record_does_not_load(tmp_path):
    if ROOT:
        pytest.skip("a file is never unreadable to root")
    small_run(tmp_path / "o")
    pol = tmp_path / "o" / "pol02.txt"
    pol.write_bytes(pol.read_bytes().replace(b"e-01", b"e-02", 1))
    os.chmod(tmp_path / "o" / "disturb-run.json", 0)
    with pytest.raises(ValueError, match="disturb-run.json"):
        disturb.load(tmp_path / "o")


@pytest.mark.parametrize("megabytes", [300, 400, 500, 600])
def test_a_memory_limit_is_a_fault_not_an_abort(tmp_path, megabytes):
    small_run(tmp_path / "o", degree=12)
    code = """
        import resource, sys, disturb
        resource.setrlimit(resource.RLIMIT_AS, (%d << 20, %d << 20))
        try:
            disturb.load(%r, threads=15)
            print("loaded")
        except (ValueError, disturb.Fault, MemoryError) as e:
            print("refused:", e)
    """ % (megabytes, megabytes, str(tmp_path / "o"))
    status, out, err = in_child(code)
    assert status == 0 and "terminate called" not in err, err
    assert out.startswith(("loaded", "refused:")), out + err


def test_load_holds_the_folder_and_refuses_it_while_a_run_writes(tmp_path):
    small_run(tmp_path / "o")
    fd = os.open(tmp_path / "o", os.O_RDONLY | os.O_DIRECTORY)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)  # as a run holds its folder
        with pytest.raises(ValueError, match="being written by a run"):
            disturb.load(tmp_path / "o")
    finally:
        os.close(fd)
    assert disturb.load(tmp_path / "o").degree == 4


def test_a_stopped_run_without_record_does_not_load(tmp_path):
    small_run(tmp_path / "o", degree=6)
    os.remove(tmp_path / "o" / "disturb-run.json")
    for n in (5, 6):
        os.remove(tmp_path / "o" / ("puf%02d.txt" % n))
    with pytest.raises(ValueError, match="the run may have been stopped"):
        disturb.load(tmp_path / "o")


def test_runs_from_several_threads_into_their_own_folders(tmp_path):
    want = len(disturb.run(degree=5, orders="6", out=tmp_path / "alone").expansion())
    got, errors = {}, []

    def one(i):
        try:
            got[i] = len(disturb.run(degree=5, orders="6", out=tmp_path / ("t%d" % i)).expansion())
        except BaseException as e:  # noqa: B902 - every failure is the test's
            errors.append(repr(e))

    threads = [threading.Thread(target=one, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert got == {i: want for i in range(4)}
    for i in range(4):
        assert disturb.load(tmp_path / ("t%d" % i)).record is not None


def test_an_ignored_interrupt_does_not_stop_a_run(tmp_path):
    code = """
        import os, signal, threading, disturb
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        for i in range(6):
            disturb.run(degree=27, out=%r)
        timer.join()
        print("ran")
    """ % str(tmp_path / "o")
    status, out, err = in_child(code, timeout=120)
    assert status == 0 and out.strip() == "ran", out + err


def test_a_freed_run_gives_its_memory_back(tmp_path):
    # In a fresh interpreter, so that what earlier tests left in the heap does not count.
    code = """
        import disturb
        def resident_kb():
            with open("/proc/self/status") as f:
                return next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))
        disturb.run(degree=3, orders="4", out=%r)
        before = resident_kb()
        r = disturb.run(orders="14:2,12:6,10:12,8", out=%r)
        assert len(r.expansion()) > 0
        del r
        print(before, resident_kb())
    """ % (str(tmp_path / "warm"), str(tmp_path / "o"))
    status, out, err = in_child(code)
    assert status == 0, err
    before, after = (int(v) for v in out.split())
    # The run's work series, key tables and read buffers are freed and their pages returned: what
    # stays (about 45 MB: the pool's threads, the heap's own) is far from the 150 MB that stayed when
    # they were kept, and from the run's peak of about 200 MB.
    assert after - before < 80000, (before, after)


def test_a_fault_names_the_call_it_met(tmp_path):
    import numpy as np

    small_run(tmp_path / "o")
    core = disturb.load(tmp_path / "o").expansion()._core
    # At a = a' = 0 the series divide by zero: a trap, which names the call that met it.
    with pytest.raises(disturb.Fault) as e:
        core.evaluate(np.zeros((1, 12), dtype=np.longdouble), False, 1)
    assert e.value.routine == "evaluate"
    assert "start" not in str(e.value) and "pybind11" not in str(e.value)


@pytest.mark.parametrize("threads", [0, -1, 1025])
def test_threads_past_the_programs_limit_are_refused_by_every_call(tmp_path, threads):
    assert disturb._core.THREADLIMIT == 1024
    says = "threads must be in 1..1024, not %d" % threads
    with pytest.raises(ValueError, match=says):
        disturb.run(degree=0, threads=threads, out=str(tmp_path / "o"))
    with pytest.raises(ValueError, match="threads"):
        disturb.laplace(max_power=2, threads=threads)
