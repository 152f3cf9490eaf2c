#!/usr/bin/env python3
"""Latency after a throttle below the bit rate lifts (a figure for scripts/bench_longrun.sh).

Run inside the long-run benchmark's peers (DISPLAY, ZEL_RTMP_URL, ZEL_RTMP_PORT in the
environment, a moving screen on the display): zel-bench-clock draws the time on the screen,
rtmpcastrel-publish broadcasts the screen at 1280x720@30 2.5 Mb/s through zel-fault-proxy to
nginx-rtmp, and engine_bench's Receiver reads the time back from the received stream. After a
steady start the proxy throttles the path below the bit rate for THROTTLE_SECONDS, then lifts
it. Prints the normal latency (median before the throttle), the worst while throttled, and
how long after the lift the latency is back to normal (goal within 5 s): when the last frame
more than 100 ms slower than normal arrived.

  argv: WORK_DIR   THROTTLE_KBIT (default 1000)   THROTTLE_SECONDS (default 20)
"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engine_bench as bench  # noqa: E402

STEADY = 10  # seconds before the throttle (the receiver's first 3 are left out)
AFTER = 15   # seconds watched after the lift
NORMAL_MARGIN_MS = 100


def back_to_normal(timeline, lifted, normal):
    """Seconds after `lifted` until the last frame slower than normal arrived (0 when none)."""
    late = [arrival - lifted for arrival, latency in timeline
            if arrival >= lifted and latency > normal + NORMAL_MARGIN_MS]
    return max(late, default=0.0)


def medians_per_second(timeline, lifted):
    """Each whole second after `lifted`: the median latency of the frames that arrived in it."""
    seconds = {}
    for arrival, latency in timeline:
        if arrival >= lifted:
            seconds.setdefault(int(arrival - lifted), []).append(latency)
    return [(second, statistics.median(values)) for second, values in sorted(seconds.items())]


def main():
    work = sys.argv[1]
    kbit = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    throttled_for = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    rtmp = os.environ["ZEL_RTMP_URL"]
    proxy = subprocess.Popen([os.path.join(bench.BUILD, "bin", "zel-fault-proxy"),
                              os.environ["ZEL_RTMP_PORT"]], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True)
    bench.children.append(proxy)

    def command(line):
        proxy.stdin.write(line + "\n")
        proxy.stdin.flush()
        return proxy.stdout.readline().strip() == "ok"

    try:
        port = proxy.stdout.readline().split()[-1]
        clock = bench.spawn([bench.CLOCK, str(bench.BLOCK)], os.path.join(work, "clock.log"))
        time.sleep(0.5)
        seconds = STEADY + throttled_for + AFTER + 3
        publisher = bench.spawn(
            ["taskset", "-c", bench.CORES, bench.TOOL, "--url", f"rtmp://127.0.0.1:{port}/live",
             "--stream", "throttled", "--rect", "0,0,1280,720", "--fps", "30", "--bitrate",
             str(bench.BITRATE), "--keyint", str(bench.KEYINT), "--seconds", str(seconds)],
            os.path.join(work, "throttled.log"))
        receiver = None
        deadline = time.monotonic() + 20
        while receiver is None and time.monotonic() < deadline:
            time.sleep(0.2)
            if "NetStream.Publish.Start" in open(os.path.join(work, "throttled.log")).read():
                receiver = bench.Receiver(f"{rtmp}/live/throttled",
                                          os.path.join(work, "throttled.receiver.log"))
        if receiver is None:
            print("throttle: the broadcast did not start")
            return
        time.sleep(STEADY)
        throttled = time.monotonic()
        command(f"throttle {kbit}")
        time.sleep(throttled_for)
        command("restore")
        lifted = time.monotonic()
        time.sleep(AFTER)
        bench.stop(publisher)
        timeline = list(receiver.timeline)
        receiver.finish()
        bench.stop(clock)
        before = [latency for arrival, latency in timeline if arrival < throttled]
        during = [latency for arrival, latency in timeline if throttled <= arrival < lifted]
        if not before:
            print("throttle: no frames read before the throttle")
            return
        normal = statistics.median(before)
        settled = back_to_normal(timeline, lifted, normal)
        worst = f"{max(during)} ms" if during else "no frames"
        print(f"throttle to {kbit} kbit/s for {throttled_for} s (bit rate "
              f"{bench.BITRATE // 1000} kbit/s): latency normally {normal:.0f} ms, "
              f"worst while throttled {worst} ({len(during)} frames arrived)")
        after = [arrival for arrival, _ in timeline if arrival >= lifted]
        if not after:
            print(f"  after the lift: no frames arrived in {AFTER} s")
        else:
            print(f"  back to normal (within {NORMAL_MARGIN_MS} ms of it) {settled:.2f} s after "
                  f"the lift (goal within 5 s): the last slower frame arrived then")
            medians = medians_per_second(timeline, lifted)
            first = next((second for second, median in medians
                          if median <= normal + NORMAL_MARGIN_MS), None)
            print(f"  the first second after the lift whose median latency is normal: "
                  f"{first if first is not None else 'none'} (goal within 5 s; a busy machine "
                  f"leaves single slow frames later)")
            print("  median latency in each second after the lift: " +
                  ", ".join(f"{second}: {median:.0f}" for second, median in medians) + " ms")
        with open(os.path.join(work, "throttle-timeline.txt"), "w") as out:
            out.writelines(f"{arrival - throttled:.3f} {latency}\n" for arrival, latency in timeline)
    finally:
        proxy.stdin.close()
        for process in list(bench.children):
            bench.stop(process)


if __name__ == "__main__":
    main()
