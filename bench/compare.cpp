// Times two commands in turn, several times, in one run: the median of each, the median of the pairs'
// ratios, and the peak memory of each. Usage:
//   quillark_compare [--runs N] [--label TEXT] [--per K] -- COMMAND... ::: PEER...
// Each command is run directly (no shell) with its output sent to /dev/null. With --per K the
// difference of the medians is also given, divided by K (the cost of one of K keys, say).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

struct Sample {
    double seconds;
    long peakKiB;
};

// Runs the command once. Returns 1 on success (exit code 0), 0 on failure.
static int runOnce(char** argv, Sample* sample) {
    timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid < 0) return 0;
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid) return 0;
    clock_gettime(CLOCK_MONOTONIC, &end);
    sample->seconds = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) * 1e-9;
    sample->peakKiB = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

static double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int main(int argc, char** argv) {
    int runs = 7;
    const char* label = "";
    int per = 0;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; i++) {
        if (strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = atoi(argv[++i]);
        else if (strcmp(argv[i], "--label") == 0 && i + 1 < argc) label = argv[++i];
        else if (strcmp(argv[i], "--per") == 0 && i + 1 < argc) per = atoi(argv[++i]);
    }
    if (i >= argc) {
        fprintf(stderr, "usage: quillark_compare [--runs N] [--label TEXT] [--per K] -- COMMAND... ::: PEER...\n");
        return 2;
    }
    std::vector<char*> command, peer;
    int inPeer = 0;
    for (i++; i < argc; i++) {
        if (strcmp(argv[i], ":::") == 0) inPeer = 1;
        else (inPeer ? peer : command).push_back(argv[i]);
    }
    if (command.empty() || peer.empty() || runs < 1) {
        fprintf(stderr, "quillark_compare: both commands are needed\n");
        return 2;
    }
    command.push_back(nullptr);
    peer.push_back(nullptr);
    std::vector<double> times, peerTimes, ratios;
    long peak = 0, peerPeak = 0;
    for (int run = 0; run < runs; run++) {
        Sample a, b;
        if (!runOnce(command.data(), &a)) {
            fprintf(stderr, "quillark_compare: %s failed\n", command[0]);
            return 1;
        }
        if (!runOnce(peer.data(), &b)) {
            fprintf(stderr, "quillark_compare: %s failed\n", peer[0]);
            return 1;
        }
        times.push_back(a.seconds);
        peerTimes.push_back(b.seconds);
        ratios.push_back(b.seconds > 0 ? a.seconds / b.seconds : 0);
        peak = std::max(peak, a.peakKiB);
        peerPeak = std::max(peerPeak, b.peakKiB);
    }
    printf("%-48s %9.4f s %9.4f s %7.2f x %8.1f MiB %8.1f MiB", label, median(times), median(peerTimes),
           median(ratios), peak / 1024.0, peerPeak / 1024.0);
    if (per > 0) printf("  %.4f ms each", (median(times) - median(peerTimes)) * 1000.0 / per);
    printf("\n");
    return 0;
}
