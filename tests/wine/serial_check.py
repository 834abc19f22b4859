#!/usr/bin/env python3
"""The Windows program's serial port against a real far end, under Wine.

Opens a pseudo-terminal, maps a COM port to its slave in the private Wine
prefix (tests/wine/prefix.sh), runs tst_comport.exe there, reads everything
that arrives at the master with its time and the line settings at that
moment, and checks it against the marks the Windows side wrote:

  - nothing before Connect, nothing between Disconnect and the next Connect;
  - while connected only whole messages: ticks ("dx") and 15-byte frames;
  - Test selected sends the selected line, a single pass each line once in
    order, a repeated show cycles until STOP!, after which only ticks come;
  - Disconnect sends one dark frame and then nothing;
  - a show faster than the line (9600 baud, 200 FPS): nothing of it after
    STOP!, and Blackout's dark frame is the last frame;
  - the line runs at the chosen speed (38400, then 115200), 8 data bits, no
    parity, 1 stop bit, raw, no flow control;
  - when the far end hangs up, the window says the link is lost.

    serial_check.py PREFIX EXE LOGDIR

Exit status 0 when everything holds; each finding is printed.
"""
import os
import pty
import select
import subprocess
import sys
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PREFIX_TOOL = os.path.join(HERE, "prefix.sh")
COM = "COM5"
UNMAPPED = "COM99"    # beyond every port the prefix declares: nothing behind it at all
MARGIN_MS = 60      # a message sent just before an "after" mark may be read just after it


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def frame_of(cells):
    data = bytearray(13)
    for cell in cells:
        data[cell // 8] |= 1 << (cell % 8)
    return "F" + data.hex()


def messages(chunks):
    """(arrival ms, message) for the byte stream; messages as tst_show names them."""
    stream = bytearray()
    times = []
    for at, data in chunks:
        stream += data
        times += [at] * len(data)
    out = []
    i = 0
    while i < len(stream):
        if stream[i:i + 2] == b"dx":
            out.append((times[i], "dx"))
            i += 2
        elif stream[i] == 0x11 and i + 15 <= len(stream) and stream[i + 14] == 0x99:
            out.append((times[i], "F" + bytes(stream[i + 1:i + 14]).hex()))
            i += 15
        elif stream[i] == 0x11 and i + 15 > len(stream):
            out.append((times[i], "?cut"))
            break
        else:
            out.append((times[i], "?bad %02x" % stream[i]))
            i += 1
    return out


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    prefix, exe, logdir = sys.argv[1:]
    os.makedirs(logdir, exist_ok=True)
    marks_path = os.path.join(logdir, "comport-marks.txt")
    log_path = os.path.join(logdir, "tst_comport.txt")
    for path in (marks_path, log_path):
        if os.path.exists(path):
            os.remove(path)

    master, slave = pty.openpty()
    slave_path = os.ttyname(slave)
    os.set_blocking(master, False)
    subprocess.run([PREFIX_TOOL, "map", prefix, "%s=%s" % (COM, slave_path)], check=True)
    print("serial check: %s mapped to %s, %s to nothing" % (COM, slave_path, UNMAPPED))

    env = dict(os.environ, WINEQT_QPA_PLATFORM="offscreen", LUMIPLEX_COM=COM, LUMIPLEX_COM_UNMAPPED=UNMAPPED,
               LUMIPLEX_MARKS=windows_path(marks_path))
    started = time.time()
    program = subprocess.Popen([PREFIX_TOOL, "run", prefix, exe, "-o", windows_path(log_path) + ",txt"], env=env)
    chunks = []          # (ms since the epoch, bytes, (ispeed, ospeed, iflag, oflag, cflag, lflag))
    hung_up_at = None
    while True:
        done = program.poll() is not None
        if master >= 0:
            ready, _, _ = select.select([master], [], [], 0.005)
            if ready:
                try:
                    data = os.read(master, 65536)
                except BlockingIOError:
                    data = b""
                except OSError:
                    data = b""
                if data:
                    attr = termios.tcgetattr(slave)
                    chunks.append((time.time() * 1000, data, (attr[4], attr[5], attr[0], attr[1], attr[2], attr[3])))
        else:
            time.sleep(0.01)
        if hung_up_at is None and master >= 0 and os.path.exists(marks_path):
            with open(marks_path) as f:
                if any(line.split()[1:] == ["hang-up"] for line in f if line.strip()):
                    # The far end goes away: both our ends of the pty close.
                    os.close(master)
                    os.close(slave)
                    master = slave = -1
                    hung_up_at = time.time() * 1000
        if done:
            break
        if time.time() - started > 240:
            program.kill()
            print("FAIL: tst_comport did not finish in 240 s")
            break
    if master >= 0:
        os.close(master)
        os.close(slave)
    subprocess.run([PREFIX_TOOL, "unmap", prefix], check=True)

    failures = []

    def expect(ok, what):
        print(("ok:   " if ok else "FAIL: ") + what)
        if not ok:
            failures.append(what)

    log = open(log_path, encoding="utf-8", errors="replace").read() if os.path.exists(log_path) else ""
    totals = [line for line in log.splitlines() if line.startswith("Totals:")]
    for line in log.splitlines():
        if line.startswith(("FAIL!", "SKIP")):
            print("      " + line)
    expect(program.returncode == 0 and totals and " 0 failed" in totals[0],
           "tst_comport under Wine: %s" % (totals[0] if totals else "no log (exit %s)" % program.returncode))

    marks = {}
    if os.path.exists(marks_path):
        for line in open(marks_path):
            parts = line.split()
            if len(parts) == 2:
                marks[parts[1]] = float(parts[0])
    needed = ["connect", "test-selected", "single", "repeat", "stopped", "disconnected", "connect-115200",
              "disconnected-115200", "fast-connect", "fast-show", "fast-stopped", "fast-show-again", "blackout",
              "fast-disconnected", "loss-connect", "hang-up"]
    missing = [m for m in needed if m not in marks]
    expect(not missing, "the Windows side reached every step" + (" (missing: %s)" % ", ".join(missing)
                                                                  if missing else ""))
    if missing:
        return 1

    # Phase boundaries: marks written before their action bound as they are;
    # marks written after it (stopped, disconnected) a margin later.
    after = {"stopped", "disconnected", "disconnected-115200", "fast-stopped", "blackout", "fast-disconnected"}
    bounds = sorted((marks[m] + (MARGIN_MS if m in after else 0), m) for m in needed)

    def phase(at):
        name = "start"
        for t, m in bounds:
            if at >= t:
                name = m
        return name

    got = messages([(at, data) for at, data, _ in chunks])
    by_phase = {}
    for at, message in got:
        by_phase.setdefault(phase(at), []).append(message)

    def frames(name):
        return [m for m in by_phase.get(name, []) if m != "dx"]

    def ticks(name):
        return sum(1 for m in by_phase.get(name, []) if m == "dx")

    bad = [m for _, m in got if m.startswith("?")]
    expect(not bad, "every byte belongs to a whole tick or frame" + (": %s" % bad[:5] if bad else ""))
    expect(not by_phase.get("start"), "nothing before Connect (%d messages)" % len(by_phase.get("start", [])))
    expect(ticks("connect") >= 10 and not frames("connect"),
           "after Connect ticks only: %d ticks, frames %s" % (ticks("connect"), frames("connect")))
    expect(frames("test-selected") == [frame_of([1])],
           "Test selected sends the selected line: %s" % frames("test-selected"))
    lines = [frame_of([1]), frame_of([2]), frame_of([3, 99])]
    expect(frames("single") == lines, "a single pass plays each line once, in order: %s" % frames("single"))
    repeat = frames("repeat")
    expect(len(repeat) >= 4 and all(f == lines[i % 3] for i, f in enumerate(repeat)),
           "a repeated show cycles from the first line: %d frames in order" % len(repeat))
    dark = frame_of([])
    expect(ticks("stopped") >= 10 and frames("stopped") == [dark],
           "after STOP! ticks only, then Disconnect's dark frame: %d ticks, frames %s"
           % (ticks("stopped"), frames("stopped")))
    expect(not by_phase.get("disconnected"),
           "nothing after Disconnect (%d messages)" % len(by_phase.get("disconnected", [])))
    expect(ticks("connect-115200") >= 10 and frames("connect-115200") == [dark],
           "connected again at 115200: %d ticks, then the dark frame" % ticks("connect-115200"))
    expect(not by_phase.get("disconnected-115200"),
           "nothing after the second Disconnect (%d messages)" % len(by_phase.get("disconnected-115200", [])))

    lit = frame_of(range(100))
    fast = frames("fast-show")
    expect(len(fast) >= 5 and set(fast) == {lit},
           "a show faster than the line: %d whole frames" % len(fast))
    expect(frames("fast-stopped") == [],
           "nothing of the show after STOP!: %s" % frames("fast-stopped"))
    before_dark = frames("fast-show-again")
    after_dark = frames("blackout")
    shown = before_dark + after_dark
    expect(len(shown) >= 3 and shown[-2:] == [dark, dark] and dark not in shown[:-2]
           and set(after_dark) <= {dark},
           "Blackout: the dark frame after the show, then Disconnect's: ... %s" % shown[-4:])
    expect(not by_phase.get("fast-disconnected"),
           "nothing after Disconnect (%d messages)" % len(by_phase.get("fast-disconnected", [])))

    def settings(name):
        return {attr for at, _, attr in chunks if phase(at) == name}

    def line_ok(attr, speed):
        ispeed, ospeed, iflag, oflag, cflag, lflag = attr
        return (ispeed == ospeed == speed and cflag & termios.CSIZE == termios.CS8
                and not cflag & (termios.PARENB | termios.CSTOPB | termios.CRTSCTS)
                and not iflag & (termios.IXON | termios.IXOFF | termios.ICRNL | termios.INLCR | termios.ISTRIP)
                and not oflag & termios.OPOST and not lflag & (termios.ICANON | termios.ECHO | termios.ISIG))

    first = settings("connect") | settings("test-selected") | settings("single") | settings("repeat") \
        | settings("stopped")
    expect(first and all(line_ok(a, termios.B38400) for a in first),
           "the line is 38400 baud, 8N1, raw, no flow control, while connected at 38400")
    second = settings("connect-115200")
    expect(second and all(line_ok(a, termios.B115200) for a in second),
           "the line is 115200 baud, 8N1, raw, no flow control, while connected at 115200")
    expect(hung_up_at is not None, "the far end hung up when asked")

    print("serial check: %d messages read in %.1f s; %s" % (len(got), time.time() - started,
                                                           "all good" if not failures else
                                                           "%d failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
