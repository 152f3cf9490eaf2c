#!/usr/bin/env python3
"""The publish engine against the ffmpeg program and against the encoders' own cost.

For each size (BENCH_SIZES), a moving test pattern fills that corner of an Xvfb screen with
zel-bench-clock's row of time blocks on top, and a PulseAudio null-sink microphone plays a
tone over speech-like noise. Then, alternating and one at a time, each held to the same cores
(taskset):
  A  rtmpcastrel-publish publishes the corner to a local nginx-rtmp;
  B  the ffmpeg program does the same (x11grab + pulse, the same x264 and AAC settings);
  F  the floor: ffmpeg encodes the same number of frames and samples from raw input with the
     same x264 and AAC settings, with no capture and no network, as fast as it can;
  P  the paced floor: the same, held to real time (-re), as any live encoder is.
The helpers (the peers with Xvfb, the test pattern, the clock, the microphone's player) run
on BENCH_AUX_CORES, so nothing but the process measured shares its cores.
BENCH_COMPARE=0 runs A alone at the screen sizes: for long runs that count skipped slots.
While A and B run, a receiver on other cores plays the stream, reads the time blocks of each
frame and compares them with the clock at arrival (glass-to-glass latency).
Then what the preview costs: the engine at 1280x720@30 without and with a 640x360 preview
window (BENCH_PREVIEW=0 leaves it out).
Then a media file as the source, engine against ffmpeg -re (BENCH_FILE=0 leaves it out).
Then the program itself (zelcast, on the local room service and MQTT broker): its start to a
painted login window (zel-bench-paint), and its resident memory logged in and idle, with
where it goes; then live at 1280x720@30 with its preview (driven at the keyboard under openbox):
the CPU of its own threads against the engine's (named "eng-...") per thread from /proc over
the steady window, and its resident memory live (BENCH_PROGRAM=0 leaves this out).

Then what the picture costs when it does not change everywhere (BENCH_SCENES sizes, each a
corner of the screen): a moving pattern, a still slide, and the slide while someone types (the
clock's row of blocks, a small rectangle changing every frame); engine and ffmpeg each, with
the still and typing figures as shares of the moving one.
OBS Studio (Debian's obs-studio, BENCH_OBS=0 leaves it out; left out when it is not installed)
joins those runs as a third program: on the same Xvfb with software OpenGL, a profile and
scene collection of the benchmark's own (screen capture of the same corner, x264 veryfast
zerolatency CBR at the same rate, AAC at the same rate and 44.1 kHz, the microphone),
started with --startstreaming --minimize-to-tray (a tray host at the screen's bottom-right
corner keeps its window off the captured one) and stopped by its output timer. Its CPU time
is read from /proc per thread over the steady window of the stream (from 3 s after it started
streaming for BENCH_SECONDS - 5 s), with its software-GL threads (llvmpipe-N) apart: a desktop
does that part on its GPU.
Then large monitors (BENCH_LARGE, SCREENxSCREEN>OUTxOUT): the whole of a 2560x1440 or
3840x2160 screen (the Xvfb screen is 3840x2160 when these run; a 2560x1440 monitor is that
much of it) under the moving pattern, scaled to the output, against ffmpeg's x11grab + scale
(bilinear, as the engine scales); the clock's blocks are drawn larger by the scale so the
receiver reads them at 16 pixels.
Prints per size: CPU seconds per broadcast second of A, B and F, the ratios A/B and A/F,
skipped capture slots and dropped frames, process start to "NetStream.Publish.Start",
glass-to-glass median and 99th percentile, and peak resident memory.
"""

import base64
import json
import hashlib
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.abspath(os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")))
SECONDS = int(os.environ.get("BENCH_SECONDS", "20"))
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "2"))
CORES = os.environ.get("BENCH_CORES", "0,1")
RECEIVER_CORES = os.environ.get("BENCH_RECEIVER_CORES", "2,3")
COMPARE = os.environ.get("BENCH_COMPARE", "1") == "1"
SIZES = os.environ.get("BENCH_SIZES", "640x360@30 1280x720@30 1920x1080@30 1280x720@60").split()
KEEP = os.environ.get("BENCH_KEEP", "0") == "1"
PROGRAM_RUNS = os.environ.get("BENCH_PROGRAM", "1") == "1"
FILE_RUNS = os.environ.get("BENCH_FILE", "1") == "1"
PREVIEW_RUNS = os.environ.get("BENCH_PREVIEW", "1") == "1"
SCENE_SIZES = os.environ.get("BENCH_SCENES", "1280x720@30 1920x1080@30").split()
OBS_RUNS = os.environ.get("BENCH_OBS", "1") == "1" and shutil.which("obs") is not None
LARGE = os.environ.get("BENCH_LARGE", "2560x1440>1280x720 3840x2160>1280x720 "
                       "3840x2160>1920x1080").split()
WAYLAND = os.environ.get("BENCH_WAYLAND", "0") == "1"
WAYLAND_USER = os.environ.get("ZEL_WAYLAND_USER", "nobody")
WAYLAND_SIZE = (1280, 720, 30)  # the headless output's mode
SESSION = os.path.join(ROOT, "tests", "harness", "wayland", "wayland-session.sh")
IDLE_SECONDS = 8
LIVE_FPS = 30
BITRATE = 2500000
KEYINT = 90
BLOCK = 16  # zel-bench-clock's block side
BITS = 32

TOOL = os.path.join(BUILD, "bin", "rtmpcastrel-publish")
PEERS = os.path.join(BUILD, "bin", "zel-peers")
CLOCK = os.path.join(BUILD, "bin", "zel-bench-clock")
PAINT = os.path.join(BUILD, "bin", "zel-bench-paint")
PROGRAM = os.path.join(BUILD, "bin", "zelcast")

# The engine's encoder settings, for the ffmpeg program and the floor.
X264 = ["-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency",
        "-b:v", str(BITRATE), "-maxrate", str(BITRATE), "-bufsize", str(BITRATE),
        "-g", str(KEYINT), "-pix_fmt", "yuv420p"]


def x264(size):
    """X264 with the engine's slice threads for size (SliceThreads in ParameterScales.cpp)."""
    width, height, fps = size
    threads = 1 if width * height * fps < 1280 * 720 * 30 else len(cpu_list(CORES))
    return X264 + ["-threads:v", str(threads)]


AAC = ["-c:a", "aac", "-aac_coder", "fast", "-b:a", "128k", "-ar", "44100", "-ac", "2"]

children = []
SCREEN = (1920, 1080)  # the Xvfb screen, set when the peers start


def cpu_list(text):
    cores = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cores.update(range(int(first), int(last or first) + 1))
    return cores


def aux_cores():
    """The cores neither the measured process nor the receiver runs on (all when none is left)."""
    spare = sorted(os.sched_getaffinity(0) - cpu_list(CORES) - cpu_list(RECEIVER_CORES))
    return ",".join(map(str, spare or sorted(os.sched_getaffinity(0))))


AUX_CORES = os.environ.get("BENCH_AUX_CORES") or aux_cores()


def spawn_aux(args, log_path=None, **kwargs):
    return spawn(["taskset", "-c", AUX_CORES] + args, log_path, **kwargs)


def spawn(args, log_path=None, **kwargs):
    out = open(log_path, "w") if log_path else subprocess.DEVNULL
    process = subprocess.Popen(args, stdout=kwargs.pop("stdout", out), stderr=out,
                               stdin=subprocess.DEVNULL, **kwargs)
    children.append(process)
    return process


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    if process in children:
        children.remove(process)


def reap(process):
    """Waits for process; its CPU seconds (user + system) and peak resident memory in MB."""
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    children.remove(process)
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def ffmpeg(args, log_path):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y"] + args, check=True,
                   stdout=subprocess.DEVNULL, stderr=open(log_path, "a"))


class Receiver:
    """Plays rtmp_url and keeps each frame's latency: arrival time minus the time drawn."""

    def __init__(self, rtmp_url, log_path):
        width = BLOCK * BITS
        self.frame = width * BLOCK
        self.latencies = []
        self.timeline = []  # (arrival, latency) of every frame after the first seconds, slow ones too
        self.process = spawn(
            ["taskset", "-c", RECEIVER_CORES, "ffmpeg", "-nostdin", "-v", "error",
             "-threads", "1", "-fflags", "nobuffer", "-flags", "low_delay",
             "-probesize", "5000000", "-analyzeduration", "5000000", "-i", rtmp_url, "-an", "-vf", f"crop={width}:{BLOCK}:0:0,format=gray",
             "-threads", "1", "-flush_packets", "1", "-f", "rawvideo", "pipe:1"],
            log_path, stdout=subprocess.PIPE)
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        first = None
        pipe = self.process.stdout
        while True:
            data = pipe.read(self.frame)
            if len(data) < self.frame:
                return
            now = int(time.time() * 1000) & 0xFFFFFFFF
            first = first or time.monotonic()
            # The first seconds carry what the server had buffered before playing caught up.
            if time.monotonic() - first < 3:
                continue
            value = 0
            for bit in range(BITS):
                value = (value << 1) | (data[BLOCK // 2 * BLOCK * BITS + bit * BLOCK + BLOCK // 2] > 128)
            latency = (now - value) & 0xFFFFFFFF
            self.timeline.append((time.monotonic(), latency))
            if latency < 10000:
                self.latencies.append(latency)

    def finish(self):
        stop(self.process)
        self.thread.join(5)
        return self.latencies


def screen_source(size):
    """The engine's and ffmpeg's arguments for the screen's corner and the microphone."""
    width, height, fps = size
    engine = ["--rect", f"0,0,{width},{height}", "--mic", "default"]
    # -thread_queue_size: with the default of 8 packets the two live inputs starve each other.
    other = ["-thread_queue_size", "1024", "-f", "x11grab", "-framerate", str(fps),
             "-video_size", f"{width}x{height}", "-i", f"{os.environ['DISPLAY']}+0,0",
             "-thread_queue_size", "1024", "-f", "pulse", "-i", os.environ["ZEL_PULSE_MIC"]]
    return engine, other


def run_engine(size, stream, work, rtmp, source, clocked=True, hold=None, launcher=()):
    """launcher: what runs the tool (the Wayland session's user and environment)."""
    width, height, fps = size
    log = os.path.join(work, f"{stream}.log")
    receiver = None
    started = time.monotonic()
    process = spawn(["taskset", "-c", CORES] + list(launcher) + [TOOL, "--url", f"{rtmp}/live", "--stream", stream,
                     "--size", f"{width}x{height}", "--fps", str(fps), "--bitrate", str(BITRATE),
                     "--keyint", str(KEYINT), "--audio-bitrate", "128000",
                     "--seconds", str(SECONDS)] + source, None, stdout=subprocess.PIPE)
    publish_ms, summary = None, {}
    for line in process.stdout:
        line = line.decode(errors="replace").strip()
        if publish_ms is None and line == "NetStream.Publish.Start":
            publish_ms = (time.monotonic() - started) * 1000
            # Played once published: a player waiting for the stream may miss its headers.
            if clocked:
                receiver = Receiver(f"{rtmp}/live/{stream}", log + ".receiver")
        if line.startswith("summary:"):
            summary = dict(re.findall(r'"(\w+)":(-?\d+)', line))
        with open(log, "a") as out:
            out.write(line + "\n")
    cpu, rss = reap(process)
    latencies = receiver.finish() if receiver else []
    return {"cpu": cpu, "rss": rss, "start": publish_ms, "latencies": latencies,
            "slots": size[2] * SECONDS,
            "skipped": int(summary.get("skipped", -1)), "dropped": int(summary.get("dropped", -1)),
            "frames": int(summary.get("captured", -1))}


def run_ffmpeg(size, stream, work, rtmp, inputs, clocked=True):
    log = os.path.join(work, f"{stream}.log")
    process = spawn(["taskset", "-c", CORES, "ffmpeg", "-nostdin", "-hide_banner", "-loglevel",
                     "error", "-stats"] + inputs + x264(size) + AAC +
                    ["-t", str(SECONDS), "-f", "flv", f"{rtmp}/live/{stream}"], log)
    receiver = None
    if clocked:
        time.sleep(1.5)  # it prints nothing when it is published
        receiver = Receiver(f"{rtmp}/live/{stream}", log + ".receiver")
    cpu, rss = reap(process)
    latencies = receiver.finish() if receiver else []
    text = open(log, errors="replace").read().replace("\r", "\n")
    dropped = re.findall(r"drop=\s*(\d+)", text)
    frames = re.findall(r"frame=\s*(\d+)", text)
    return {"cpu": cpu, "rss": rss, "latencies": latencies,
            "dropped": int(dropped[-1]) if dropped else 0,
            "frames": int(frames[-1]) if frames else 0}


def make_clip(size, work):
    """Two seconds of the test pattern as raw YUV, the floor's looped input."""
    width, height, fps = size
    clip = os.path.join(work, "clip.yuv")
    ffmpeg(["-f", "lavfi", "-i", f"testsrc2=size={width}x{height}:rate={fps}:duration=2",
            "-pix_fmt", "yuv420p", "-f", "rawvideo", clip], os.path.join(work, "floor.log"))
    return clip


def run_floor(size, work, clip, voice_raw, paced):
    width, height, fps = size
    pace = ["-re"] if paced else []
    process = spawn(["taskset", "-c", CORES, "ffmpeg", "-nostdin", "-v", "error"] + pace +
                    ["-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", f"{width}x{height}",
                     "-r", str(fps), "-stream_loop", "-1", "-i", clip] + pace +
                    ["-f", "s16le", "-ar", "44100", "-ac", "2", "-i", voice_raw,
                     "-frames:v", str(fps * SECONDS)] + x264(size) + AAC +
                    ["-t", str(SECONDS), "-f", "null", "-"], os.path.join(work, "floor.log"))
    cpu, rss = reap(process)
    return {"cpu": cpu, "rss": rss}


def run_file(work, rtmp):
    """A 1280x720 30 fps media file as the source (ffmpeg: -re -i FILE), no microphone."""
    size = (1280, 720, 30)
    clip = os.path.join(work, "clip.mp4")
    ffmpeg(["-f", "lavfi", "-i", f"testsrc2=size=1280x720:rate=30:duration={SECONDS + 10}",
            "-f", "lavfi", "-i", f"sine=frequency=660:duration={SECONDS + 10}",
            "-c:v", "libx264", "-preset", "fast", "-b:v", "4M", "-c:a", "aac", "-b:a", "128k",
            "-shortest", clip], os.path.join(work, "setup.log"))
    engine, other = [], []
    for round_number in range(1, ROUNDS + 1):
        tag = f"file{round_number}"
        engine.append(run_engine(size, tag + "a", work, rtmp, ["--file", clip, "--mic", "none"],
                                 clocked=False))
        other.append(run_ffmpeg(size, tag + "b", work, rtmp, ["-re", "-i", clip],
                                clocked=False))
    report("media file", size, engine, other, [])


def run_preview(work, rtmp):
    """What drawing the preview into a 640x360 window (as into the main window's media host)
    adds to the engine's CPU time at 1280x720@30; the goal is at most 10 %."""
    size = (1280, 720, 30)
    window = spawn_aux(["display", "-title", "zelbenchpreview", "-geometry", "640x360+1280+720",
                    "-size", "640x360", "xc:black"], os.path.join(work, "preview.log"))
    pattern = spawn_aux(["ffplay", "-v", "error", "-nostats", "-an", "-noborder", "-left", "0",
                     "-top", "0", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30"],
                    os.path.join(work, "pattern.log"), env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
    preview = ""
    for _ in range(100):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^zelbenchpreview$"],
                               capture_output=True, text=True)
        preview = found.stdout.split()[0] if found.stdout.split() else ""
        if preview:
            break
        time.sleep(0.1)
    try:
        if not preview:
            print("== preview: no preview window; left out")
            return
        source, _ = screen_source(size)
        plain, shown = [], []
        for round_number in range(1, ROUNDS + 1):
            tag = f"preview{round_number}"
            plain.append(run_engine(size, tag + "a", work, rtmp, source, clocked=False)["cpu"])
            shown.append(run_engine(size, tag + "b", work, rtmp, source + ["--preview", preview],
                                    clocked=False)["cpu"])
        without, with_preview = median(plain) / SECONDS, median(shown) / SECONDS
        print(f"== preview 1280x720@30: engine {without:.3f} CPU s per broadcast s without, "
              f"{with_preview:.3f} with a 640x360 preview; cost "
              f"{100 * (with_preview - without) / without:.1f} % (goal <= 10 %)")
    finally:
        stop(pattern)
        stop(window)


def make_slide(work, width, height):
    """A slide: a title bar and lines of text on white, the size of the captured corner."""
    slide = os.path.join(work, f"slide{width}x{height}.png")
    if not os.path.exists(slide):
        size = height // 24
        draw = ["-fill", "#1f4e9a", "-draw", f"rectangle 0,0 {width},{height // 6}",
                "-fill", "white", "-pointsize", str(2 * size),
                "-annotate", f"+{width // 20}+{height // 9}", "Quarterly review"]
        for line in range(10):
            draw += ["-fill", "black", "-pointsize", str(size), "-annotate",
                     f"+{width // 20}+{height // 4 + line * 2 * size}",
                     f"{line + 1}. Results by region, costs and the plan for the next quarter"]
        subprocess.run(["convert", "-size", f"{width}x{height}", "xc:white",
                        "-font", "DejaVu-Sans"] + draw + [slide], check=True)
    return slide


def show(args, work, name, title=None):
    """Starts a helper window on the aux cores; waits until it is mapped (by title)."""
    process = spawn_aux(args, os.path.join(work, f"{name}.log"),
                        env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
    for _ in range(100):
        if not title:
            time.sleep(1)
            break
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                               capture_output=True, text=True)
        if found.stdout.split():
            time.sleep(0.5)  # its first picture drawn
            break
        time.sleep(0.1)
    return process


def pattern_window(width, height, fps, work):
    # -v info: its statistics line (frames dropped) goes to the log, for pattern_rate.
    return show(["ffplay", "-v", "info", "-an", "-noborder", "-left", "0", "-top",
                 "0", "-f", "lavfi", "-i", f"testsrc2=size={width}x{height}:rate={fps}"],
                work, "pattern")


def pattern_rate(work, fps):
    """The frames per second the pattern window really showed (ffplay drops what it cannot)."""
    text = open(os.path.join(work, "pattern.log"), errors="replace").read().replace("\r", "\n")
    stats = re.findall(r"^\s*([\d.]+) M-V:.*?fd=\s*(\d+)", text, re.M)
    if not stats:
        return float("nan")
    seconds, dropped = float(stats[-1][0]), int(stats[-1][1])
    return fps - dropped / seconds if seconds > 0 else float("nan")


def scene_windows(scene, size, work):
    width, height, fps = size
    if scene == "moving":
        return [pattern_window(width, height, fps, work)]
    slide = make_slide(work, width, height)
    windows = [show(["display", "-title", "zelbenchslide", "-geometry", "+0+0", slide], work,
                    "slide", "^zelbenchslide$")]
    if scene == "typing":
        windows.append(show([CLOCK, str(BLOCK)], work, "clock"))
    return windows


def run_scenes(work, rtmp):
    """Moving, still and typing at each BENCH_SCENES size: engine and ffmpeg, alternating."""
    scenes = ("moving", "still", "typing")
    for text in SCENE_SIZES:
        width, height, fps = map(int, re.split("[x@]", text))
        size = (width, height, fps)
        runs = {scene: ([], [], []) for scene in scenes}
        for round_number in range(1, ROUNDS + 1):
            for scene in scenes:
                windows = scene_windows(scene, size, work)
                tag = f"{scene}{width}x{height}r{round_number}"
                engine_source, other_source = screen_source(size)
                clocked = scene == "typing"
                runs[scene][0].append(run_engine(size, tag + "a", work, rtmp, engine_source,
                                                 clocked))
                runs[scene][1].append(run_ffmpeg(size, tag + "b", work, rtmp, other_source,
                                                 clocked))
                if OBS_RUNS:
                    runs[scene][2].append(run_obs(tag + "c", work, rtmp, (0, 0, width, height),
                                                  (width, height), fps, clocked))
                for window in windows:
                    stop(window)
        report_scenes(size, runs)


def report_scenes(size, runs):
    width, height, fps = size
    print(f"== what changes {width}x{height} {fps} fps, {SECONDS} s x {ROUNDS} rounds,"
          f" cores {CORES}")
    moving = [per_second(runs["moving"][i]) for i in (0, 1)]
    for scene, (engine, other, obs) in runs.items():
        a, b = per_second(engine), per_second(other)
        line = (f"{scene}: engine {a:.3f} cpu-s/s ({a / moving[0]:.2f}x its moving"
                f"{', goal <= 0.30' if scene == 'still' else ''}), ffmpeg {b:.3f} cpu-s/s"
                f" ({b / moving[1]:.2f}x its moving); engine/ffmpeg {a / b:.2f}; frames engine "
                + ", ".join(f"{r['frames']}/{r['slots']}" for r in engine)
                + f", skipped {sum(r['skipped'] for r in engine)}")
        latencies = [x for r in engine for x in r["latencies"]]
        if latencies:
            others = [x for r in other for x in r["latencies"]]
            line += (f"; glass-to-glass engine p50 {median(latencies):.0f} ms, p99"
                     f" {percentile(latencies, 0.99):.0f} ms, ffmpeg p50 {median(others):.0f} ms,"
                     f" p99 {percentile(others, 0.99):.0f} ms")
        if obs:
            c = median([r["cpu"] for r in obs])
            gl = median([r["gl"] for r in obs])
            line += (f"; {obs_line(obs)} ({c / median([r['cpu'] for r in runs['moving'][2]]):.2f}x"
                     f" its moving); engine/OBS {a / c:.2f}, without its software GL"
                     f" {a / (c - gl):.2f}")
            lo = [x for r in obs for x in r["latencies"]]
            if lo:
                line += f"; glass-to-glass OBS p50 {median(lo):.0f} ms, p99 {percentile(lo, 0.99):.0f} ms"
        print(line)
    sys.stdout.flush()


def run_large(work, rtmp):
    """The whole of a large screen scaled to the output: engine against x11grab + scale."""
    for text in LARGE:
        screen, _, out = text.partition(">")
        sw, sh = map(int, screen.split("x"))
        ow, oh = map(int, out.split("x"))
        size = (ow, oh, 30)
        windows = [pattern_window(sw, sh, 30, work),
                   show([CLOCK, str(BLOCK * sw // ow)], work, "clock")]
        engine, other, obs = [], [], []
        for round_number in range(1, ROUNDS + 1):
            tag = f"large{sw}x{sh}to{ow}x{oh}r{round_number}"
            if OBS_RUNS:
                obs.append(run_obs(tag + "c", work, rtmp, (0, 0, sw, sh), (ow, oh), 30, True))
            engine.append(run_engine(size, tag + "a", work, rtmp,
                                     ["--rect", f"0,0,{sw},{sh}", "--mic", "default"]))
            other.append(run_ffmpeg(size, tag + "b", work, rtmp, [
                "-thread_queue_size", "1024", "-f", "x11grab", "-framerate", "30",
                "-video_size", f"{sw}x{sh}", "-i", f"{os.environ['DISPLAY']}+0,0",
                "-thread_queue_size", "1024", "-f", "pulse", "-i", os.environ["ZEL_PULSE_MIC"],
                "-vf", f"scale={ow}:{oh}:flags=bilinear"]))
        for window in windows:
            stop(window)
        shown = pattern_rate(work, 30)
        a, b = per_second(engine), per_second(other)
        la = [x for r in engine for x in r["latencies"]]
        lb = [x for r in other for x in r["latencies"]]
        print(f"== large monitor {sw}x{sh} whole to {ow}x{oh} 30 fps, {SECONDS} s x {ROUNDS}"
              f" rounds, cores {CORES}")
        print(f"engine {a:.3f} cpu-s/s, ffmpeg {b:.3f} cpu-s/s; engine/ffmpeg {a / b:.2f}"
              f" (goal <= 0.70); skipped slots {sum(r['skipped'] for r in engine)} of"
              f" {sum(r['slots'] for r in engine)} (goal 0), ffmpeg dropped"
              f" {sum(r['dropped'] for r in other)}; glass-to-glass engine p50 {median(la):.0f} ms,"
              f" p99 {percentile(la, 0.99):.0f} ms (goal <= 100 ms), ffmpeg p50 {median(lb):.0f}"
              f" ms, p99 {percentile(lb, 0.99):.0f} ms; peak memory engine"
              f" {max(r['rss'] for r in engine):.0f} MB, ffmpeg {max(r['rss'] for r in other):.0f} MB;"
              f" the pattern showed {shown:.1f} of 30 frames per second")
        if obs:
            lo = [x for r in obs for x in r["latencies"]]
            c = median([r["cpu"] for r in obs])
            print(f"{obs_line(obs)}; engine/OBS {a / c:.2f}, without its software GL"
                  f" {a / (c - median([r['gl'] for r in obs])):.2f};"
                  f" glass-to-glass OBS p50 {median(lo):.0f} ms, p99 {percentile(lo, 0.99):.0f} ms")
        sys.stdout.flush()


def thread_times(pid):
    """CPU seconds of each thread of pid, by thread name."""
    tick = os.sysconf("SC_CLK_TCK")
    times = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            name = open(f"/proc/{pid}/task/{task}/comm").read().strip()
            fields = open(f"/proc/{pid}/task/{task}/stat").read().rsplit(")", 1)[1].split()
        except OSError:
            continue  # the thread ended meanwhile
        times[(task, name)] = (int(fields[11]) + int(fields[12])) / tick
    return times


def steady_thread_times(pid):
    """The steady window's length (from 3 s in, BENCH_SECONDS - 5 s long) and each thread's CPU
    seconds in it."""
    window = max(SECONDS - 5, 1)
    time.sleep(3)
    first = thread_times(pid)
    time.sleep(window)
    last = thread_times(pid)
    return window, {key: last[key] - first.get(key, 0.0) for key in last}


def obs_profile(home, rtmp, stream, capture, canvas, output, fps):
    """OBS Studio's configuration under home: the benchmark's own profile and scene."""
    sx, sy, width, height = capture  # the captured rectangle of the screen
    screen_w, screen_h = SCREEN
    base = os.path.join(home, "obs-studio")
    profile = os.path.join(base, "basic", "profiles", "ZelBench")
    os.makedirs(profile, exist_ok=True)
    os.makedirs(os.path.join(base, "basic", "scenes"), exist_ok=True)
    with open(os.path.join(base, "global.ini"), "w") as out:
        out.write("[General]\nFirstRun=true\nEnableAutoUpdates=false\nConfirmOnExit=false\n"
                  "[Basic]\nProfile=ZelBench\nProfileDir=ZelBench\nSceneCollection=ZelBench\n"
                  "SceneCollectionFile=ZelBench\n[BasicWindow]\nSysTrayEnabled=true\n"
                  "SysTrayWhenStarted=true\nWarnBeforeStartingStream=false\n"
                  "WarnBeforeStoppingStream=false\n")
    with open(os.path.join(profile, "basic.ini"), "w") as out:
        out.write(f"[General]\nName=ZelBench\n[Video]\nBaseCX={canvas[0]}\nBaseCY={canvas[1]}\n"
                  f"OutputCX={output[0]}\nOutputCY={output[1]}\nFPSType=1\nFPSInt={fps}\n"
                  "ScaleType=bilinear\nColorFormat=NV12\nColorSpace=601\nColorRange=Partial\n"
                  "[Audio]\nSampleRate=44100\nChannelSetup=Stereo\n[Output]\nMode=Advanced\n"
                  f"[AdvOut]\nEncoder=obs_x264\nTrackIndex=1\nApplyServiceSettings=false\n"
                  f"Track1Bitrate=128\n")
    kbps = BITRATE // 1000
    json_dump(os.path.join(profile, "streamEncoder.json"),
              {"rate_control": "CBR", "bitrate": kbps, "buffer_size": kbps, "use_bufsize": True,
               "keyint_sec": KEYINT // fps, "preset": "veryfast", "tune": "zerolatency"})
    json_dump(os.path.join(profile, "service.json"),
              {"type": "rtmp_custom", "settings": {"server": f"{rtmp}/live", "key": stream}})
    item = {"name": "Screen", "id": 1, "visible": True, "pos": {"x": 0.0, "y": 0.0},
            "scale": {"x": 1.0, "y": 1.0}, "align": 5, "bounds_type": 0}
    json_dump(os.path.join(base, "basic", "scenes", "ZelBench.json"), {
        "name": "ZelBench", "current_scene": "Scene", "current_program_scene": "Scene",
        "scene_order": [{"name": "Scene"}],
        "AuxAudioDevice1": {"id": "pulse_input_capture", "name": "Mic",
                            "settings": {"device_id": os.environ["ZEL_PULSE_MIC"]}},
        "sources": [
            {"id": "scene", "name": "Scene", "settings": {"id_counter": 1, "items": [item]}},
            {"id": "xshm_input", "name": "Screen",
             "settings": {"screen": 0, "show_cursor": False, "cut_left": sx, "cut_top": sy,
                          "cut_right": screen_w - sx - width, "cut_bot": screen_h - sy - height}}],
        # Stops the stream by itself after the broadcast's length, as the others stop.
        "modules": {"output-timer": {"streamTimerHours": 0, "streamTimerMinutes": 0,
                                     "streamTimerSeconds": SECONDS,
                                     "autoStartStreamTimer": True}}})


def json_dump(path, value):
    with open(path, "w") as out:
        json.dump(value, out)


def run_obs(stream, work, rtmp, capture, output, fps, clocked=False):
    """OBS Studio streaming capture (x, y, w, h of the screen) at output; its CPU per second over
    the steady window, the software-GL share apart, and its peak resident memory."""
    home = os.path.join(work, "obs-" + stream)
    obs_profile(home, rtmp, stream, capture, capture[2:], output, fps)
    log = os.path.join(work, f"{stream}.log")
    env = dict(os.environ, XDG_CONFIG_HOME=home, HOME=home, LIBGL_ALWAYS_SOFTWARE="1")
    tray = spawn_aux(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                      "--width", "64", "--heighttype", "pixel", "--height", "24"],
                     os.path.join(work, "trayer.log"))
    process = spawn(["taskset", "-c", CORES, "obs", "--startstreaming", "--minimize-to-tray",
                     "--profile", "ZelBench", "--collection", "ZelBench", "--disable-updater",
                     "--disable-shutdown-check"], log, env=env, cwd=home)
    result = {"cpu": float("nan"), "gl": float("nan"), "rss": float("nan"), "latencies": []}
    receiver = None
    try:
        deadline = time.monotonic() + 30
        while "Streaming Start" not in open(log, errors="replace").read():
            if time.monotonic() > deadline or process.poll() is not None:
                print(f"== OBS Studio did not start streaming; see {log}")
                return result
            time.sleep(0.1)
        if clocked:
            receiver = Receiver(f"{rtmp}/live/{stream}", log + ".receiver")
        window, spent = steady_thread_times(process.pid)
        result["cpu"] = sum(spent.values()) / window
        result["gl"] = sum(v for (_, name), v in spent.items() if name.startswith("llvmpipe")) / window
        status = open(f"/proc/{process.pid}/status").read()
        result["rss"] = int(re.search(r"VmHWM:\s+(\d+)", status).group(1)) / 1024.0
        deadline = time.monotonic() + 15
        while "Streaming Stop" not in open(log, errors="replace").read() and \
                time.monotonic() < deadline:
            time.sleep(0.2)
        result["timer"] = "Streaming Stop" in open(log, errors="replace").read()
    finally:
        if receiver:
            result["latencies"] = receiver.finish()
        stop(process)
        stop(tray)
    return result


def obs_line(runs):
    """OBS's medians: all of it, software GL apart, and without it."""
    cpu = median([r["cpu"] for r in runs])
    gl = median([r["gl"] for r in runs])
    stopped = all(r.get("timer") for r in runs)
    return (f"OBS {cpu:.3f} cpu-s/s, of which software GL {gl:.3f}, without it {cpu - gl:.3f};"
            f" peak memory {max(r['rss'] for r in runs):.0f} MB"
            + ("" if stopped else "; its output timer did not stop every run"))


def percentile(values, share):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else float("nan")


def per_second(runs, key="cpu"):
    return median([r[key] for r in runs]) / SECONDS


def report(title, size, engine, other, floors):
    """floors: a (flat, paced) pair of floor runs per round, or none."""
    width, height, fps = size
    slots = fps * SECONDS
    print(f"== {title} {width}x{height} {fps} fps, {SECONDS} s x {len(engine)} rounds,"
          f" cores {CORES}")
    for i, ra in enumerate(engine):
        line = (f"round {i + 1}: engine {ra['cpu'] / SECONDS:.3f} cpu-s/s, frames"
                f" {ra['frames']}/{slots}, skipped {ra['skipped']}, dropped {ra['dropped']},"
                f" publish start {ra['start'] or float('nan'):.0f} ms from process start")
        if i < len(other):
            rb = other[i]
            line += (f"; ffmpeg {rb['cpu'] / SECONDS:.3f} cpu-s/s, frames {rb['frames']}/{slots},"
                     f" dropped {rb['dropped']}")
        if i < len(floors):
            flat, paced = floors[i]
            line += (f"; floor {flat['cpu'] / SECONDS:.3f}, paced floor"
                     f" {paced['cpu'] / SECONDS:.3f}")
        print(line)
    a = per_second(engine)
    if other:
        b = per_second(other)
        line = f"cpu-s/s (medians): engine {a:.3f}, ffmpeg {b:.3f}"
        ratios = f"engine/ffmpeg {a / b:.2f}" + (" (goal <= 0.80)" if floors else "")
        if floors:
            f = per_second([flat for flat, _ in floors])
            p = per_second([paced for _, paced in floors])
            line += f", floor {f:.3f}, paced floor {p:.3f}"
            ratios += (f", engine/floor {a / f:.2f} (goal <= 1.15),"
                       f" engine/paced floor {a / p:.2f}")
        print(f"{line}; {ratios}")
    else:
        print(f"cpu-s/s (median): engine {a:.3f}")
    print(f"skipped slots: engine {sum(r['skipped'] for r in engine)} of {slots * len(engine)};"
          f" dropped frames: engine {sum(r['dropped'] for r in engine)}" +
          (f", ffmpeg {sum(r['dropped'] for r in other)}" if other else ""))
    print(f"process start to NetStream.Publish.Start: median"
          f" {median([r['start'] for r in engine]):.0f} ms (goal <= 120 ms)")
    la = [x for r in engine for x in r["latencies"]]
    lb = [x for r in other for x in r["latencies"]]
    if la:
        line = (f"glass-to-glass: engine median {median(la):.0f} ms, p99"
                f" {percentile(la, 0.99):.0f} ms ({len(la)} frames; goal p99 <= 100 ms)")
        if lb:
            line += (f"; ffmpeg median {median(lb):.0f} ms, p99 {percentile(lb, 0.99):.0f} ms"
                     f" ({len(lb)} frames)")
        print(line)
    memory = f"peak resident memory: engine {max(r['rss'] for r in engine):.0f} MB"
    if other:
        memory += f", ffmpeg {max(r['rss'] for r in other):.0f} MB"
    if floors:
        memory += f", floor {max(flat['rss'] for flat, _ in floors):.0f} MB"
    print(memory)
    sys.stdout.flush()


def session_user_command(env):
    """Runs a program as the Wayland session's user (sway refuses root, and the portal a
    caller of another user) with exactly `env`."""
    import pwd
    user = pwd.getpwnam(WAYLAND_USER)
    prefix = []
    if os.geteuid() == 0:
        prefix = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups"]
    return prefix + ["env", "-i"] + [f"{k}={v}" for k, v in env.items()]


def start_wayland_session(work):
    """The headless sway session (tests/harness/wayland) showing the moving pattern over its
    whole output, with zel-bench-clock's blocks on top through XWayland. Returns the session
    process, its folder and the environment of a program in it."""
    width, height, fps = WAYLAND_SIZE
    import pwd
    user = pwd.getpwnam(WAYLAND_USER)
    folder = tempfile.mkdtemp(prefix="zelbwl.")  # short: socket paths
    if os.geteuid() == 0:
        os.chown(folder, user.pw_uid, user.pw_gid)
    base = {"HOME": folder, "PATH": "/usr/local/bin:/usr/bin:/bin", "TMPDIR": "/tmp"}
    session = spawn_aux(session_user_command(dict(base, ZEL_WL_XWAYLAND="1")) +
                        ["bash", SESSION, folder, f"testsrc2=size={width}x{height}:rate={fps}"],
                        os.path.join(work, "wayland-session.log"))
    env_file = os.path.join(folder, "session.env")
    for _ in range(300):
        if os.path.exists(env_file) or session.poll() is not None:
            break
        time.sleep(0.1)
    if not os.path.exists(env_file):
        sys.exit("bench: the Wayland session did not start\n" +
                 open(os.path.join(work, "wayland-session.log")).read())
    env = dict(base)
    for line in open(env_file):
        key, _, value = line.strip().partition("=")
        if key:
            env[key] = value
    clock_env = dict(env, DISPLAY=open(os.path.join(folder, "xdisplay")).read().strip())
    spawn_aux(session_user_command(clock_env) + [CLOCK, str(BLOCK)],
              os.path.join(work, "wayland-clock.log"))
    time.sleep(0.5)
    env["ZEL_SCREENCAST_TOKEN_FILE"] = os.path.join(folder, "screencast_token")
    return session, folder, env


def run_wayland(work, rtmp):
    """The portal path (the headless sway session) beside the XShm path (Xvfb) at 1280x720@30:
    the same moving pattern and clock on both, the whole screen each, no microphone (capture
    alone differs); alternating rounds, each held to the same cores."""
    width, height, fps = WAYLAND_SIZE
    size = WAYLAND_SIZE
    pattern = spawn_aux(["ffplay", "-v", "error", "-nostats", "-an", "-noborder", "-left", "0",
                         "-top", "0", "-f", "lavfi", "-i", f"testsrc2=size={width}x{height}:rate={fps}"],
                        os.path.join(work, "pattern.log"), env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
    time.sleep(1)
    clock = spawn_aux([CLOCK, str(BLOCK)], os.path.join(work, "clock.log"))
    session, folder, env = start_wayland_session(work)
    source = ["--rect", f"0,0,{width},{height}", "--mic", "none"]
    xshm, portal = [], []
    try:
        for round_number in range(1, ROUNDS + 1):
            tag = f"wl{width}x{height}p{fps}r{round_number}"
            xshm.append(run_engine(size, tag + "x", work, rtmp, source,
                                   launcher=["env", "ZEL_SCREEN_CAPTURE=x11"]))
            portal.append(run_engine(size, tag + "p", work, rtmp, source,
                                     launcher=session_user_command(env)))
    finally:
        stop(clock)
        stop(pattern)
        stop(session)
        shutil.rmtree(folder, ignore_errors=True)
    report("XShm path (Xvfb)", size, xshm, [], [])
    report("portal path (headless sway, PipeWire)", size, portal, [], [])
    a, b = per_second(portal), per_second(xshm)
    print(f"portal/XShm cpu {a / b:.2f} (goal <= 1.10); portal skipped slots"
          f" {sum(r['skipped'] for r in portal)} (goal 0)")
    sys.stdout.flush()


def memory_by_kind(pid):
    """Resident kB of a process by what the pages hold."""
    kinds = {}
    kind = None
    for line in open(f"/proc/{pid}/smaps"):
        fields = line.split()
        if re.match(r"^[0-9a-f]+-[0-9a-f]+$", fields[0]):
            name = fields[5] if len(fields) > 5 else ""
            if "/fonts/" in name:
                kind = "fonts"
            elif name.startswith("/memfd:") or name.startswith("/SYSV"):
                kind = "X shared images"
            elif "libQt6" in name:
                kind = "Qt libraries"
            elif ".so" in name:
                kind = "other libraries"
            elif name in ("", "[heap]", "[stack]") or name.startswith("[anon"):
                kind = "heap and anonymous"
            else:
                kind = "other files"
        elif fields[0] == "Rss:":
            kinds[kind] = kinds.get(kind, 0) + int(fields[1])
        elif fields[0] == "AnonHugePages:" and int(fields[1]) > 0:
            # Part of the heap and anonymous figure: whole 2 MB pages, touched or not.
            kinds["of it huge pages"] = kinds.get("of it huge pages", 0) + int(fields[1])
    return kinds


def run_program(work):
    """zelcast: start to a painted login window; resident memory logged in and idle."""
    files, env = program_files(work, "files")
    paints = []
    for _ in range(2 * ROUNDS + 1):
        out = subprocess.run(["taskset", "-c", CORES, PAINT, PROGRAM], env=env,
                             capture_output=True, text=True).stdout.strip()
        if out.isdigit():
            paints.append(int(out))
    program = spawn(["taskset", "-c", CORES, PROGRAM, launch_link()], os.path.join(work, "zelcast.log"),
                    env=env)
    time.sleep(IDLE_SECONDS)
    status = open(f"/proc/{program.pid}/status").read()
    rss = int(re.search(r"VmRSS:\s+(\d+)", status).group(1)) / 1024.0
    kinds = memory_by_kind(program.pid)
    engine = "libRtmpCastrel" in open(f"/proc/{program.pid}/maps").read()
    stop(program)
    print(f"== the program, cores {CORES}")
    print(f"start to a painted login window: median {median(paints):.0f} ms of {len(paints)}"
          f" (goal <= 300 ms): " + ", ".join(f"{p} ms" for p in paints))
    print(f"resident memory logged in and idle ({IDLE_SECONDS} s after start): {rss:.1f} MB"
          f" (goal <= 80 MB); engine loaded: {'yes' if engine else 'no'}")
    print("  of which: " + ", ".join(f"{name} {kb / 1024:.1f} MB" for name, kb in
                                     sorted(kinds.items(), key=lambda item: -item[1])))
    sys.stdout.flush()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def live_accounts(work, rtmp_port):
    """The room's demo accounts, the demo account publishing to this RTMP server at 30 fps."""
    accounts = json.load(open(os.path.join(ROOT, "tools", "roomservice", "demo-accounts.json")))
    reply = accounts["zeldemo"]["reply"]
    reply.update({"PubUrlPub": "127.0.0", "Domain": f".1:{rtmp_port}", "VDFPS": str(LIVE_FPS)})
    path = os.path.join(work, "accounts.json")
    json_dump(path, accounts)
    return path


def program_files(work, name):
    """The program's files folder (its endpoints on the local peers) and its environment."""
    files = os.path.join(work, name)
    os.makedirs(files, exist_ok=True)
    with open(os.path.join(files, "zelcast.ini"), "w") as ini:
        ini.write(f"[Endpoints]\nLoginHost=127.0.0.1:{os.environ['ZEL_ROOM_PORT']}\n"
                  f"CollectionBaseUrl={os.environ['ZEL_ROOM_URL']}\n"
                  f"MqttBrokerUrl={os.environ['ZEL_MQTT_URL']}\n")
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ, ZEL_FILES_DIR=files, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime)
    return files, env


def launch_link():
    """The launch link of the demo account (tools/roomservice/demo-accounts.json)."""
    digest = hashlib.md5(b"zeldemo").hexdigest()
    return "zelcast://login?" + base64.b64encode(f"id=zeldemo&pwd={digest}".encode()).decode()


def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), capture_output=True, text=True,
                          timeout=20).stdout.split()


def wait_focused(title, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if xdotool("getwindowfocus", "getwindowname") == [title]:
            return True
        time.sleep(0.1)
    return False


def engine_thread(name):
    """The engine's threads are named "eng-..." where they start; the libraries' threads they
    start (x264's slice threads, PulseAudio's) inherit the name."""
    return name.startswith("eng-")


def go_live(program, env, rtmp_stream):
    """As a presenter at the keyboard: the settings dialog that follows the login takes 1280*720
    and Enter, then Tab and Space on the main window press the start button. True once the
    server receives the stream."""
    if not wait_focused("CSettingDlg"):
        return False
    xdotool("type", "--delay", "50", "1280")
    xdotool("key", "Return")
    if not wait_focused("Zelcast"):
        return False
    # The main window out of the way of the moving pattern's corner, the capture frame over
    # it at the output size (its edge and title bar around the captured 1280x720).
    for found in xdotool("search", "--onlyvisible", "--name", "^Zelcast$"):
        xdotool("windowmove", found, "1400", "0")
    for found in xdotool("search", "--onlyvisible", "--name", "^CaptureDlg$"):
        xdotool("windowmove", found, "0", "0")
        xdotool("windowsize", found, "1286", "757")
    time.sleep(0.5)
    xdotool("search", "--onlyvisible", "--name", "^Zelcast$", "windowactivate", "--sync")
    xdotool("key", "Tab", "space")
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and program.poll() is None:
        probe = subprocess.run(["ffprobe", "-v", "error", "-rw_timeout", "3000000",
                                "-select_streams", "v:0", "-show_entries", "stream=width,height,r_frame_rate", "-of", "csv=p=0",
                                rtmp_stream], capture_output=True, text=True, timeout=30)
        if probe.returncode == 0 and probe.stdout.strip():
            print(f"program live: the server receives {' '.join(probe.stdout.split())}")
            return True
        time.sleep(0.5)
    return False


def run_program_live(work):
    """zelcast live at 1280x720@30 with its preview: the CPU of its own threads (UI, preview,
    clock, tally, sampler) beyond the engine's, per thread over the steady window, and its
    resident memory live."""
    files, env = program_files(work, "live-files")
    os.makedirs(os.path.join(files, "usr"), exist_ok=True)
    with open(os.path.join(files, "usr", "zeldemo"), "w") as account:
        account.write("[UserConfig]\nUntip=1\n")  # no first-run guidance
    pattern = pattern_window(1280, 720, LIVE_FPS, work)
    manager = spawn_aux(["openbox", "--sm-disable"], os.path.join(work, "openbox.log"),
                        env=dict(os.environ, HOME=work))
    time.sleep(1)
    program = spawn(["taskset", "-c", CORES, PROGRAM, launch_link()],
                    os.path.join(work, "zelcast-live.log"), env=env)
    try:
        if not go_live(program, env, os.environ["ZEL_RTMP_URL"] + "/live/zeldemo"):
            print(f"== the program live: it did not go live; see {work}/zelcast-live.log"
                  " (BENCH_KEEP=1 keeps it)")
            return
        window, spent = steady_thread_times(program.pid)
        status = open(f"/proc/{program.pid}/status").read()
        rss = int(re.search(r"VmRSS:\s+(\d+)", status).group(1)) / 1024.0
        peak = int(re.search(r"VmHWM:\s+(\d+)", status).group(1)) / 1024.0
        kinds = memory_by_kind(program.pid)
        if os.environ.get("BENCH_SMAPS"):
            shutil.copyfile(f"/proc/{program.pid}/smaps", os.environ["BENCH_SMAPS"])
    finally:
        stop(program)
        stop(manager)
        stop(pattern)
    engine = sum(v for (_, name), v in spent.items() if engine_thread(name)) / window
    own = sum(v for (_, name), v in spent.items() if not engine_thread(name)) / window
    by_name = {}
    for (_, name), v in spent.items():
        by_name[name] = by_name.get(name, 0.0) + v / window
    print(f"== the program live at 1280x720@{LIVE_FPS} with its preview, cores {CORES},"
          f" {window} s steady window")
    print(f"engine threads {engine:.3f} CPU s per broadcast s, the program's own {own:.3f}:"
          f" {100 * own / engine:.1f} % of the engine's (goal <= 10 %)")
    print("  by thread: " + ", ".join(f"{name} {v:.3f}" for name, v in
                                      sorted(by_name.items(), key=lambda item: -item[1])
                                      if v >= 0.0005))
    print(f"resident memory live: {rss:.1f} MB, peak {peak:.1f} MB (goal <= 110 MB)")
    print("  of which: " + ", ".join(f"{name} {kb / 1024:.1f} MB" for name, kb in
                                     sorted(kinds.items(), key=lambda item: -item[1])))
    sys.stdout.flush()


def load_environment(path):
    for line in open(path):
        name, _, value = line.rstrip("\n").partition("=")
        if value.startswith("'") and value.endswith("'"):
            value = value[1:-1].replace("'\\''", "'")
        os.environ[name] = value


def main():
    for program in (TOOL, PEERS, CLOCK) + ((PAINT, PROGRAM) if PROGRAM_RUNS else ()):
        if not os.access(program, os.X_OK):
            sys.exit(f"bench: {program} is missing; build first")
    work = tempfile.mkdtemp(prefix="zelbench.")
    try:
        env_file = os.path.join(work, "peers.env")
        global SCREEN
        SCREEN = (3840, 2160) if LARGE and not WAYLAND else (1920, 1080)
        screen = f"{SCREEN[0]}x{SCREEN[1]}"
        rtmp_port = free_port()
        spawn_aux([PEERS, "--rtmp", str(rtmp_port), "--pulse", "--xvfb", screen,
                   "--env-file", env_file, "--room", "--mqtt",
                   "--accounts", live_accounts(work, rtmp_port),
                   "--records", os.path.join(work, "records.jsonl")],
                  os.path.join(work, "peers.log"))
        for _ in range(200):
            if os.path.exists(env_file):
                break
            time.sleep(0.1)
        else:
            sys.exit("bench: the peers did not start\n" + open(os.path.join(work, "peers.log")).read())
        load_environment(env_file)
        rtmp = os.environ["ZEL_RTMP_URL"]
        total = SECONDS * 2 * ROUNDS * (2 * len(SIZES) + 3 * len(SCENE_SIZES) + len(LARGE)) + 120
        log = os.path.join(work, "setup.log")
        voice = os.path.join(work, "voice.wav")
        ffmpeg(["-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=44100:duration={total},volume=0.3",
                "-f", "lavfi", "-i", f"anoisesrc=color=pink:sample_rate=44100:amplitude=0.3:duration={total},"
                "tremolo=f=4:d=0.8,lowpass=f=4000",
                "-filter_complex", "[0][1]amix=inputs=2:normalize=0", "-ac", "2", voice], log)
        voice_raw = os.path.join(work, "voice.raw")
        ffmpeg(["-i", voice, "-t", str(SECONDS + 5), "-f", "s16le", voice_raw], log)
        if WAYLAND:
            run_wayland(work, rtmp)
            return
        if PROGRAM_RUNS:
            run_program(work)
        spawn_aux(["paplay", "-d", os.environ["ZEL_PULSE_MIC_SINK"], voice], log)
        if PROGRAM_RUNS:
            run_program_live(work)
        for text in SIZES:
            width, height, fps = map(int, re.split("[x@]", text))
            size = (width, height, fps)
            pattern = spawn_aux(["ffplay", "-v", "error", "-nostats", "-an", "-noborder", "-left", "0",
                             "-top", "0", "-f", "lavfi", "-i",
                             f"testsrc2=size={width}x{height}:rate={fps}"],
                            os.path.join(work, "pattern.log"), env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
            time.sleep(1)
            clock = spawn_aux([CLOCK, str(BLOCK)], os.path.join(work, "clock.log"))
            time.sleep(0.5)
            clip = make_clip(size, work) if COMPARE else None
            engine, other, floors = [], [], []
            for round_number in range(1, ROUNDS + 1):
                tag = f"s{width}x{height}p{fps}r{round_number}"
                engine_source, other_source = screen_source(size)
                engine.append(run_engine(size, tag + "a", work, rtmp, engine_source))
                if COMPARE:
                    other.append(run_ffmpeg(size, tag + "b", work, rtmp, other_source))
                    floors.append((run_floor(size, work, clip, voice_raw, paced=False),
                                   run_floor(size, work, clip, voice_raw, paced=True)))
            if clip:
                os.remove(clip)
            stop(clock)
            stop(pattern)
            report("screen", size, engine, other, floors)
        if SCENE_SIZES:
            run_scenes(work, rtmp)
        if LARGE:
            run_large(work, rtmp)
        if PREVIEW_RUNS:
            run_preview(work, rtmp)
        if FILE_RUNS:
            run_file(work, rtmp)
    finally:
        for process in list(children):
            stop(process)
        if KEEP:
            print(f"bench: logs kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
