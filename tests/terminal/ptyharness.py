"""A program on a pseudo-terminal of a given size, with every byte it writes
to the terminal recorded with its arrival time. Used by the terminal tests
and the measurement scripts."""
import fcntl
import os
import pty
import select
import signal
import struct
import termios
import time


class PtyProgram:
    def __init__(self, argv, cols=80, rows=25, env=None, cwd=None):
        environment = dict(os.environ)
        environment.update(env or {})
        pid, fd = pty.fork()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
                if cwd:
                    os.chdir(cwd)
                os.execvpe(argv[0], argv, environment)
            finally:
                os._exit(127)
        self.pid = pid
        self.fd = fd
        self.output = bytearray()
        self.chunks = []  # (monotonic time, bytes)
        self.code = None

    def pump(self, timeout):
        """Reads what arrives within `timeout` seconds; False at end of output."""
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return False
        if not data:
            return False
        self.output += data
        self.chunks.append((time.monotonic(), data))
        return True

    def read_for(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if not self.pump(max(0.0, end - time.monotonic())):
                break

    def read_until_quiet(self, quiet=0.5, timeout=10.0):
        end = time.monotonic() + timeout
        last = time.monotonic()
        while time.monotonic() < end:
            before = len(self.output)
            if not self.pump(0.05):
                return
            if len(self.output) != before:
                last = time.monotonic()
            elif time.monotonic() - last >= quiet:
                return

    def send(self, data):
        os.write(self.fd, data)

    def wait(self, timeout=10.0):
        """The exit code (128 + signal for a signal), reading meanwhile."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.code = os.waitstatus_to_exitcode(status)
                if self.code < 0:
                    self.code = 128 - self.code
                while self.pump(0.05):
                    pass
                return self.code
            self.pump(0.05)
        return None

    def kill(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        except OSError:
            pass
