#!/usr/bin/env python3
"""Router benchmark: the NetWork router against curl, both fetching from a loopback server.

(a) 2,000 GETs of a 1 KB file submitted at once through the router, versus
    `curl --parallel --parallel-max 9` over the same URLs. Goal: time ratio <= 0.9.
(b) one 200 MB body, with and without a Content-Length, versus `curl -o /dev/null`.
    Goal: time ratio <= 1.1 and the router's peak memory <= 1.1 x the body size.

Each side runs as its own process under /usr/bin/time -v (peak RSS); wall time is taken
around it. The two sides run in pairs, one right after the other, so that load from other
work on the machine hits both alike; the ratio router / curl of each pair is taken, and
the minimum, median and maximum of those ratios are printed. Usage: bench/network/run.py [--build-dir DIR] [--repeat N]
(the build folder defaults to $NIMBUS_BENCH_BUILD, else build/bench; Release, no sanitizers).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SMALL_COUNT = 2000
SMALL_SIZE = 1024
BIG_SIZE = 200 * 1024 * 1024


def ensure_tools():
    missing = [pkg for pkg, path in (("curl", "/usr/bin/curl"), ("time", "/usr/bin/time")) if not os.path.exists(path)]
    if missing:
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True, env=env)
        subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing, check=True, env=env)


def build(build_dir):
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DNIMBUS_SANITIZE=OFF", "-DNIMBUS_BUILD_TESTS=OFF", "-DNIMBUS_BUILD_BENCH=ON"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j2", "--target", "network_bench_server", "network_bench_driver"],
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "bin")


def make_files(folder):
    pattern = bytes(range(256)) * 4
    for i in range(SMALL_COUNT):
        with open(os.path.join(folder, "s%04d.bin" % i), "wb") as f:
            f.write(pattern[i % 256:] + pattern[:i % 256])
    block = os.urandom(1024 * 1024)
    with open(os.path.join(folder, "big.bin"), "wb") as f:
        for _ in range(BIG_SIZE // len(block)):
            f.write(block)


def measure(command):
    """Runs the command under /usr/bin/time -v; returns (seconds, peak RSS in bytes)."""
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-v"] + command, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (result.returncode, " ".join(command), result.stderr[-2000:]))
    rss = 0
    for line in result.stderr.splitlines():
        if "Maximum resident set size" in line:
            rss = int(line.split(":")[1]) * 1024
    return seconds, rss


def compare(name, router_command, curl_command, repeat):
    measure(router_command)  # warm the page cache and the server
    measure(curl_command)
    ratios, r_rss, c_rss, r_times, c_times = [], 0, 0, [], []
    for i in range(repeat):
        # Alternate which side goes first, so neither always meets a warmer machine.
        if i % 2 == 0:
            router, curl = measure(router_command), measure(curl_command)
        else:
            curl, router = measure(curl_command), measure(router_command)
        ratios.append(router[0] / curl[0])
        r_times.append(router[0])
        c_times.append(curl[0])
        r_rss, c_rss = max(r_rss, router[1]), max(c_rss, curl[1])
    print("%-30s router %6.3f s %7.1f MB | curl %6.3f s %7.1f MB | ratio min %.2f median %.2f max %.2f" %
          (name, statistics.median(r_times), r_rss / 2**20, statistics.median(c_times), c_rss / 2**20,
           min(ratios), statistics.median(ratios), max(ratios)))
    return ratios, r_rss


def spread(ratios):
    return "min %.2f median %.2f max %.2f" % (min(ratios), statistics.median(ratios), max(ratios))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.environ.get("NIMBUS_BENCH_BUILD", os.path.join(ROOT, "build", "bench")))
    parser.add_argument("--repeat", type=int, default=7)
    args = parser.parse_args()

    ensure_tools()
    bin_dir = build(os.path.abspath(args.build_dir))
    server_bin = os.path.join(bin_dir, "network_bench_server")
    driver = os.path.join(bin_dir, "network_bench_driver")

    folder = tempfile.mkdtemp(prefix="network-bench-")
    server = None
    try:
        make_files(folder)
        server = subprocess.Popen([server_bin, folder], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        port = int(server.stdout.readline())
        base = "http://127.0.0.1:%d" % port

        urls = ["%s/files/s%04d.bin" % (base, i) for i in range(SMALL_COUNT)]
        url_list = os.path.join(folder, "urls.txt")
        with open(url_list, "w") as f:
            f.write("\n".join(urls) + "\n")
        curl_config = os.path.join(folder, "curl.cfg")
        with open(curl_config, "w") as f:
            for url in urls:
                f.write('url = "%s"\noutput = "/dev/null"\n' % url)

        print("NetWork router vs curl %s, loopback server, %d paired runs" %
              (subprocess.run(["curl", "--version"], capture_output=True, text=True).stdout.split()[1], args.repeat))
        many, _ = compare("(a) 2000 x 1 KB, all at once", [driver, "many", url_list, str(SMALL_SIZE)],
                          ["curl", "-s", "-S", "--parallel", "--parallel-max", "9", "-K", curl_config], args.repeat)
        results = []
        for label, path in (("with Content-Length", "files"), ("chunked, no length", "chunked")):
            url = "%s/%s/big.bin" % (base, path)
            ratio, rss = compare("(b) 200 MB, " + label, [driver, "one", url, str(BIG_SIZE)],
                                 ["curl", "-s", "-S", "-o", "/dev/null", url], args.repeat)
            results.append((label, ratio, rss))
        print()
        print("(a) time ratio %s (goal: median <= 0.90)" % spread(many))
        for label, ratios, rss in results:
            print("(b) %-20s time ratio %s (goal: median <= 1.10), router peak memory %.2f x body (goal <= 1.10)" %
                  (label, spread(ratios), rss / BIG_SIZE))
    finally:
        if server is not None:
            server.stdin.close()
            try:
                server.wait(timeout=30)
            except subprocess.TimeoutExpired:
                server.kill()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
