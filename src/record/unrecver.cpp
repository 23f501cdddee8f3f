// The folder proof: whether a folder holds exactly the run of its record, file by file.
#include "record/unrecver.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <set>
#include <sys/stat.h>

#include "record/unrecdig.h"
#include "text/unsername.h"

// Checks a folder against its run record in three passes and gathers one line for each fault
// found. The first pass compares the files on disk with their entries, the second holds the record
// against the names and orders its own degree calls for, and the third looks through the folder
// for series files the record does not list. The first pass also fills the set of listed names,
// which the other two read, so it must come first.
std::vector<std::string> VERIFYRUNREC(const std::string &FOLDER, const TRUNREC &REC, int THREADS)
{
    std::vector<std::string> found;
    std::set<std::string> listed;
    std::vector<std::string> names;
    for (const TRUNFILE &R : REC.FILES) names.push_back(R.NAME);
    std::vector<TRUNFILE> got;
    std::vector<std::string> why;
    // Asked for in the record's order, so that ok, got and why share the index k of REC.FILES.
    const std::vector<char> ok = RUNFILESOF(FOLDER, names, THREADS, got, why);
    for (size_t k = 0; k < REC.FILES.size(); ++k) {
        const TRUNFILE &R = REC.FILES[k], &F = got[k];
        // Entered even for a missing or unreadable file, so that the later passes do not report it
        // a second time.
        listed.insert(R.NAME);
        struct stat st;
        if (stat(PATHIN(FOLDER, R.NAME).c_str(), &st) != 0 && errno == ENOENT) {
            found.push_back(R.NAME + " is missing: the run record lists it");
        } else if (!ok[k]) {
            found.push_back(why[k]);
        } else if (F.TERMS != R.TERMS) {
            // The chain stops at the first difference: a file of 90 terms recorded with 100 gets
            // this line alone, though its digest differs too.
            found.push_back(R.NAME + " has " + std::to_string(F.TERMS) + " terms, the run record " +
                            std::to_string(R.TERMS));
        } else if (F.ORDER != R.ORDER) {
            found.push_back(R.NAME + " has the order " + std::to_string(F.ORDER) + ", the run record " +
                            std::to_string(R.ORDER));
        } else if (F.SHA256 != R.SHA256) {
            found.push_back(R.NAME + " is not the file the run wrote: its SHA-256 differs from the run record's");
        } else if (F.SHA256BODY != R.SHA256BODY) {
            found.push_back(R.NAME + " is not the file the run wrote: its sha256_body differs from the run record's");
        }
    }
    // The record itself: the files a run of its degree writes, each of the order its table gives.
    const std::vector<std::string> due = RUNFILENAMES(REC.DEGREE);
    const std::set<std::string> written(due.begin(), due.end());
    for (const std::string &n : due)
        if (!listed.count(n))
            found.push_back("the run record lacks " + n + ", which a run of degree " + std::to_string(REC.DEGREE) +
                            " writes");
    for (const TRUNFILE &R : REC.FILES) {
        // At degree 0 pol01.txt is due as well; its own degree 1 exceeds the record's 0, so its
        // order is not compared.
        if (!written.count(R.NAME)) {
            found.push_back("the run record lists " + R.NAME + ", which a run of degree " + std::to_string(REC.DEGREE) +
                            " does not write");
        } else if (R.DEGREE <= REC.DEGREE && (size_t)R.DEGREE < REC.ORDEROFDEGREE.size() &&
                   R.ORDER != REC.ORDEROFDEGREE[(size_t)R.DEGREE]) {
            found.push_back("the run record gives " + R.NAME + " the order " + std::to_string(R.ORDER) +
                            ", its orders " + REC.ORDERS + " give degree " + std::to_string(R.DEGREE) + " the order " +
                            std::to_string(REC.ORDEROFDEGREE[(size_t)R.DEGREE]));
        }
    }
    std::vector<std::string> extra;
    if (DIR *d = opendir(FOLDER.empty() ? "." : FOLDER.c_str())) {
        while (const dirent *e = readdir(d)) {
            std::string kind;
            int degree;
            if (BOOSERIESNAME(e->d_name, kind, degree) && !listed.count(e->d_name)) extra.push_back(e->d_name);
        }
        closedir(d);
    }
    // readdir gives names in no fixed order; sorting keeps the report the same from run to run.
    std::sort(extra.begin(), extra.end());
    for (const std::string &x : extra) found.push_back(x + " is not a file of the run of the record");
    return found;
}
