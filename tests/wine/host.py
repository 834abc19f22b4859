#!/usr/bin/env python3
"""The Linux side of the Windows tests under Wine.

A Windows program cannot open a pseudo-terminal or start a sound server, so
this host does it for the tests: it holds pseudo-terminals behind a few COM
ports of the private Wine prefix (tests/wine/prefix.sh), reads and writes
their far ends, hangs them up and plugs them back; it starts and stops a
PulseAudio server with a null sink, at the socket Wine's sound driver is
pointed at, and records what that sink plays. The tests reach it over TCP on
127.0.0.1 (support/HostSupport.h) with a secret they get from the environment.

    host.py PREFIX COMn...

maps the COM ports to pseudo-terminals of its own (each COM link in the
prefix leads to a pty the host holds, or to nothing), prints one line

    ready PORT TOKEN PULSE_DIR

and serves until its standard input closes. One request a line, one answer
a line, "ok ..." or "error ...":

    hello TOKEN                    first, or the connection is closed
    pty take [COMn]                a fresh pty on a free COM port (that one):
                                   "ok COM5"
    pty release COMn               back to the pool (a fresh idle pty)
    pty read COMn                  what arrived since the last read, as
                                   "ok T:HEX T:HEX ..." (T: host clock, us)
    pty watch COMn on|off          read continuously (exact arrival times)
    pty pace COMn BAUD|off         read in bites of 64 bytes no faster than
                                   the line carries them at BAUD (10 bits a
                                   byte), as a device behind a UART does
    pty pause COMn on|off          a paced far end stops / resumes reading
    pty mark COMn HEX              bytes onto the line, from the host's own
                                   handle on the program's end, between two
                                   of the program's writes (waits up to 1 s
                                   for room)
    pty received COMn              bytes waiting at the far end, unread
    pty send COMn HEX              bytes into the far end, as from a device
    pty flow COMn off|on           the far end stops / resumes reading
    pty line COMn                  "ok BAUD DATA PARITY STOP raw|cooked"
    pty hangup COMn                the far end goes away (the COM link too)
    pty plug COMn                  a new far end behind the same COM port
    sound start | sound stop       the PulseAudio server with its null sink
    record start                   record the null sink's monitor
    record stop                    "ok WINDOWS_PATH T0 STEP": a WAV (mono float),
                                   the host clock (us) when its first sample
                                   was played and the us from one to the next
    clock                          "ok T": the host clock now, in us
"""
import array
import fcntl
import os
import pty
import re
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import threading
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
PREFIX_TOOL = os.path.join(HERE, "prefix.sh")
RECORD_RATE = 44100
# What the recorder asks of the null sink: the monitor delivers in pieces of
# this length, and the sink renders this far ahead of playing.
RECORD_LATENCY_MS = 1

TCGETS2 = 0x802C542A   # struct termios2: 4 flags, line, 19 control chars, ispeed, ospeed


def now_us():
    return time.monotonic_ns() // 1000


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Port:
    """A COM port of the prefix and the pseudo-terminal behind it."""

    def __init__(self, prefix, com):
        self.prefix = prefix
        self.com = com
        self.link = os.path.join(prefix, "dosdevices", com.lower())
        self.master = self.slave = -1
        self.path = None
        self.busy = False
        self.chunks = []          # (host us, bytes) read and not yet handed out
        self.watching = False
        self.pace_ns = 0          # per byte, when read at line speed
        self.paused = False
        self.due_ns = 0           # when the line has carried the last bite read
        self.lock = threading.Lock()
        self.retired = []

    def fresh(self):
        """A new pty behind the COM port. The old one, if any, leads nowhere
        now but stays open until the test program ends: under Wine 8 a
        program that had used the port (a song loaded, Connect, Disconnect)
        ended silently, mid-request, when its pty closed right after."""
        if self.master >= 0:
            self.retired.append((self.master, self.slave))
            self.master = self.slave = -1
        self.master, self.slave = pty.openpty()
        os.set_blocking(self.master, False)
        self.path = os.ttyname(self.slave)
        self.chunks = []
        self.relink()

    def relink(self):
        tmp = self.link + ".new"
        if os.path.lexists(tmp):
            os.unlink(tmp)
        os.symlink(self.path, tmp)
        os.replace(tmp, self.link)

    def close(self):
        for fd in (self.master, self.slave):
            if fd >= 0:
                os.close(fd)
        self.master = self.slave = -1

    def close_retired(self):
        for fds in self.retired:
            for fd in fds:
                os.close(fd)
        self.retired = []

    def hangup(self):
        # The device goes: no link either, so nothing opens a stranger's pty
        # that may get the same number.
        if os.path.lexists(self.link):
            os.unlink(self.link)
        self.close()
        self.path = None

    def drain(self):
        """Reads what waits at the master, stamped with the time of the read."""
        if self.master < 0:
            return
        while True:
            try:
                data = os.read(self.master, 65536)
            except (BlockingIOError, OSError):
                return
            if not data:
                return
            self.chunks.append((now_us(), data))

    def take_chunks(self):
        with self.lock:
            if not self.pace_ns:
                self.drain()
            out, self.chunks = self.chunks, []
        return out

    def read_paced(self):
        """One bite, when the line has carried the last one (watcher thread)."""
        now = time.monotonic_ns()
        if self.paused:
            self.due_ns = now
            return
        if now < self.due_ns or self.master < 0:
            return
        try:
            data = os.read(self.master, 64)
        except (BlockingIOError, OSError):
            return
        if not data:
            return
        self.chunks.append((now // 1000, data))
        # The line was idle before these bytes: they are due from now.
        self.due_ns = max(self.due_ns, now) + len(data) * self.pace_ns

    def mark(self, data):
        flags = fcntl.fcntl(self.slave, fcntl.F_GETFL)
        fcntl.fcntl(self.slave, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        try:
            deadline = time.monotonic() + 1
            while True:
                try:
                    return os.write(self.slave, data) == len(data)
                except BlockingIOError:
                    if time.monotonic() > deadline:
                        return False
                    time.sleep(0.002)
        finally:
            fcntl.fcntl(self.slave, fcntl.F_SETFL, flags)

    def received(self):
        if self.master < 0:
            return 0
        buf = array.array("i", [0])
        fcntl.ioctl(self.master, termios.FIONREAD, buf)
        return buf[0]

    def line(self):
        attr = termios.tcgetattr(self.slave)
        iflag, oflag, cflag, lflag = attr[0], attr[1], attr[2], attr[3]
        # The exact speed, a custom one too, from the kernel's termios2.
        buf = array.array("I", [0] * 11)
        fcntl.ioctl(self.slave, TCGETS2, buf)
        speed = buf[10]
        data = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[cflag & termios.CSIZE]
        parity = "N"
        if cflag & termios.PARENB:
            parity = "O" if cflag & termios.PARODD else "E"
        stop = 2 if cflag & termios.CSTOPB else 1
        raw = not (lflag & (termios.ICANON | termios.ECHO | termios.ISIG)) and not (oflag & termios.OPOST) \
            and not (iflag & (termios.ICRNL | termios.IXON | termios.ISTRIP))
        return "%d %d %s %d %s" % (speed, data, parity, stop, "raw" if raw else "cooked")


class Sound:
    """A PulseAudio server with a null sink, and a recorder of its monitor."""

    def __init__(self, folder):
        self.folder = folder
        self.socket = os.path.join(folder, "pulse", "native")
        self.server = None
        self.recorder = None
        self.recorded = []        # (host us when read, bytes)
        self.reader = None
        self.count = 0
        self.lead = 0
        os.makedirs(os.path.join(folder, "pulse"), exist_ok=True)
        with open(os.path.join(folder, "client.conf"), "w") as conf:
            conf.write("autospawn = no\n")

    def env(self):
        env = dict(os.environ, HOME=self.folder, XDG_RUNTIME_DIR=self.folder,
                   XDG_CONFIG_HOME=os.path.join(self.folder, "config"),
                   PULSE_RUNTIME_PATH=os.path.join(self.folder, "pulse"),
                   PULSE_SERVER="unix:" + self.socket,
                   PULSE_CLIENTCONFIG=os.path.join(self.folder, "client.conf"))
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("DISPLAY", None)
        return env

    def start(self):
        if self.server and self.server.poll() is None:
            return "ok"
        program = shutil.which("pulseaudio")
        if not program:
            return "error pulseaudio is not installed"
        if os.path.exists(self.socket):
            os.unlink(self.socket)
        log = open(os.path.join(self.folder, "pulseaudio.log"), "ab")
        self.server = subprocess.Popen(
            [program, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=false", "--system=false",
             "--realtime=false", "--high-priority=false", "--log-target=stderr",
             "--load=module-null-sink sink_name=lumiplex_null",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + self.socket],
            env=self.env(), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.socket):
            if self.server.poll() is not None or time.monotonic() > deadline:
                self.stop()
                return "error pulseaudio did not come up (see %s)" % os.path.join(self.folder, "pulseaudio.log")
            time.sleep(0.02)
        return "ok"

    def stop(self):
        self.stop_recording()
        if self.server:
            self.server.terminate()
            try:
                self.server.wait(3)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
            self.server = None
        return "ok"

    def start_recording(self):
        if not self.server or self.server.poll() is not None:
            return "error the sound server is not running"
        self.stop_recording()
        self.recorded = []
        # Small fragments: each arrives soon after the sink rendered it, so the
        # times of arrival place the samples on the host clock.
        self.recorder = subprocess.Popen(
            ["parec", "-d", "lumiplex_null.monitor", "--raw", "--format=float32le", "--rate=%d" % RECORD_RATE,
             "--channels=1", "--latency-msec=%d" % RECORD_LATENCY_MS],
            env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

        def read(stream):
            while True:
                data = os.read(stream.fileno(), 4096)
                if not data:
                    return
                self.recorded.append((now_us(), data))

        self.reader = threading.Thread(target=read, args=(self.recorder.stdout,), daemon=True)
        self.reader.start()
        # Recording from the moment the answer goes: the monitor's silence flows.
        deadline = time.monotonic() + 10
        while not self.recorded:
            if self.recorder.poll() is not None or time.monotonic() > deadline:
                self.stop_recording()
                return "error parec did not record"
            time.sleep(0.005)
        self.lead = self.rendered_ahead_us()
        return "ok"

    def rendered_ahead_us(self):
        """How far ahead of playing it the null sink renders what it plays: its
        latency as configured (the shortest any client asked of it, the
        recorder's own while nothing else asks less), from pactl."""
        try:
            listed = subprocess.run(["pactl", "list", "sinks"], env=self.env(), capture_output=True, text=True,
                                    timeout=5).stdout
        except (OSError, subprocess.TimeoutExpired):
            listed = ""
        found = re.search(r"Latency: \d+ usec, configured (\d+) usec", listed)
        return int(found.group(1)) if found else RECORD_LATENCY_MS * 1000

    def placed(self):
        """When the first sample was played and the us from one sample to the
        next, by when the pieces arrived: each arrived after the sink had
        rendered its last sample, so the samples lie on a line just below the
        arrivals (the sink renders at a steady pace, though not quite the
        nominal one). For each half second of the recording the piece that
        came soonest after its samples, and a straight line through those
        (least squares, again without those more than a millisecond above the
        first line); then the sink's latency, by which it renders ahead of
        playing, is added."""
        nominal = 1_000_000 / RECORD_RATE
        soonest = {}
        count = 0
        for at, data in self.recorded:
            count += len(data) // 4
            window = count // (RECORD_RATE // 2)
            early = at - count * nominal
            if window not in soonest or early < soonest[window][1]:
                soonest[window] = (count, early)
        points = sorted(soonest.values())
        if not points:
            return now_us(), nominal
        base = points[0][1]
        points = [(x, y - base) for x, y in points]
        offset, slope = min(y for _, y in points), 0.0
        if len(points) >= 4:
            def fit(offset, slope, drop):
                use = [(x, y) for x, y in points if y - (offset + slope * x) <= drop]
                n = len(use)
                sx = sum(x for x, _ in use)
                sy = sum(y for _, y in use)
                sxx = sum(x * x for x, _ in use)
                sxy = sum(x * y for x, y in use)
                d = n * sxx - sx * sx
                slope = (n * sxy - sx * sy) / d if n >= 2 and d > 0 else 0.0
                return (sy - slope * sx) / n, slope
            offset, slope = fit(0.0, 0.0, float("inf"))
            offset, slope = fit(offset, slope, 1000)
        return round(base + offset) + self.lead, nominal + slope

    def stop_recording(self):
        if not self.recorder:
            return None
        self.recorder.terminate()
        self.recorder.wait()
        self.reader.join(5)
        self.recorder.stdout.close()
        self.recorder = None
        samples = b"".join(data for _, data in self.recorded)
        samples = samples[:len(samples) - len(samples) % 4]
        t0, step = self.placed()
        self.count += 1
        path = os.path.join(self.folder, "recording-%d.wav" % self.count)
        pcm = array.array("f")
        pcm.frombytes(samples)
        shorts = array.array("h", (max(-32768, min(32767, int(v * 32767))) for v in pcm))
        with wave.open(path, "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(RECORD_RATE)
            out.writeframes(shorts.tobytes())
        return path, t0, step


class Host:
    def __init__(self, prefix, coms):
        self.prefix = prefix
        self.token = secrets.token_hex(16)
        self.folder = tempfile.mkdtemp(prefix="lumiplex-host.")
        self.sound = Sound(self.folder)
        self.ports = {com: Port(prefix, com) for com in coms}
        self.lock = threading.Lock()
        for port in self.ports.values():
            port.master, port.slave = pty.openpty()
            os.set_blocking(port.master, False)
            port.path = os.ttyname(port.slave)
        # The prefix's server restarts with these ports, links checked.
        subprocess.run([PREFIX_TOOL, "map", prefix] + ["%s=%s" % (p.com, p.path) for p in self.ports.values()],
                       check=True, stdout=subprocess.DEVNULL)
        self.note_ptys()
        self.watcher = threading.Thread(target=self.watch, daemon=True)
        self.watcher.start()

    def note_ptys(self):
        # prefix.sh checks every COM link against this list before a program starts.
        with open(os.path.join(self.prefix, "lumiplex-ptys"), "w") as f:
            for port in self.ports.values():
                if port.path:
                    f.write(port.path + "\n")

    def watch(self):
        while True:
            time.sleep(0.001)
            for port in self.ports.values():
                if port.pace_ns:
                    with port.lock:
                        port.read_paced()
                elif port.watching:
                    with port.lock:
                        port.drain()

    def reset(self):
        """After a test: every port idle, on a fresh pty; no sound server."""
        with self.lock:
            for port in self.ports.values():
                if port.busy or port.master < 0:
                    port.fresh()
                port.close_retired()   # the program that used them has ended
                port.busy = False
                port.watching = False
                port.pace_ns = 0
                port.paused = False
            self.note_ptys()
        self.sound.stop()

    def port(self, com):
        port = self.ports.get(com)
        if not port:
            raise ValueError("%s is not a port of the host" % com)
        return port

    def handle(self, words):
        if words[0] == "clock":
            return "ok %d" % now_us()
        if words[0] == "pty":
            what = words[1]
            with self.lock:
                if what == "take":
                    free = [p for p in self.ports.values() if not p.busy and (len(words) < 3 or p.com == words[2])]
                    if not free:
                        return "error every port of the host is taken"
                    port = free[0]
                    port.busy = True
                    port.fresh()
                    self.note_ptys()
                    return "ok " + port.com
                port = self.port(words[2])
                if what == "release":
                    port.busy = False
                    port.watching = False
                    port.pace_ns = 0
                    port.paused = False
                    port.fresh()
                    self.note_ptys()
                    return "ok"
                if what == "hangup":
                    port.watching = False
                    port.hangup()
                    self.note_ptys()
                    return "ok"
                if what == "plug":
                    port.fresh()
                    self.note_ptys()
                    return "ok"
            if what == "read":
                return "ok " + " ".join("%d:%s" % (at, data.hex()) for at, data in port.take_chunks())
            if what == "watch":
                port.watching = words[3] == "on"
                return "ok"
            if what == "pace":
                with port.lock:
                    port.pace_ns = 0 if words[3] == "off" else 10 * 10**9 // int(words[3])
                    port.paused = False
                    port.due_ns = 0
                return "ok"
            if what == "pause":
                port.paused = words[3] == "on"
                return "ok"
            if what == "mark":
                return "ok" if port.mark(bytes.fromhex(words[3])) else "error the line had no room for a second"
            if what == "received":
                return "ok %d" % port.received()
            if what == "send":
                data = bytes.fromhex(words[3]) if len(words) > 3 else b""
                return "ok" if port.master >= 0 and os.write(port.master, data) == len(data) else "error not sent"
            if what == "flow":
                termios.tcflow(port.slave, termios.TCOOFF if words[3] == "off" else termios.TCOON)
                return "ok"
            if what == "line":
                return "ok " + port.line()
        if words[0] == "sound":
            return self.sound.start() if words[1] == "start" else self.sound.stop()
        if words[0] == "record":
            if words[1] == "start":
                return self.sound.start_recording()
            made = self.sound.stop_recording()
            if not made:
                return "error nothing is being recorded"
            return "ok %s %d %.9f" % (windows_path(made[0]), made[1], made[2])
        return "error unknown request"

    def serve_client(self, connection):
        stream = connection.makefile("rwb", buffering=0)
        try:
            hello = stream.readline().decode().split()
            if hello != ["hello", self.token]:
                return
            stream.write(b"ok\n")
            for raw in stream:
                words = raw.decode().split()
                if not words:
                    continue
                try:
                    answer = self.handle(words)
                except (ValueError, IndexError, OSError, KeyError) as error:
                    answer = "error %s" % error
                stream.write((answer + "\n").encode())
        except (ConnectionError, OSError):
            pass
        finally:
            connection.close()
            self.reset()

    def serve(self):
        server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        server.bind(("127.0.0.1", 0))
        server.listen(4)
        print("ready %d %s %s" % (server.getsockname()[1], self.token, self.folder), flush=True)

        def accept():
            while True:
                connection, _ = server.accept()
                connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                threading.Thread(target=self.serve_client, args=(connection,), daemon=True).start()

        threading.Thread(target=accept, daemon=True).start()
        # Until whoever started the host closes its standard input.
        while sys.stdin.read(4096):
            pass
        server.close()

    def end(self):
        self.sound.stop()
        for port in self.ports.values():
            port.hangup()
            port.close_retired()
        shutil.rmtree(self.folder, ignore_errors=True)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    host = Host(sys.argv[1], sys.argv[2:])
    try:
        host.serve()
    finally:
        host.end()


if __name__ == "__main__":
    main()
