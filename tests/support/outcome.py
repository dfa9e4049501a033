"""What the Python end-to-end tests share: a line for each check, a count of
them, and a free loopback port for a server a test starts."""
import socket
import sys


class Outcome:
    def __init__(self, name):
        self.name = name
        self.passed = self.failed = 0

    def report(self, ok, what, detail=""):
        if ok:
            self.passed += 1
            print(f"ok   {what}")
        else:
            self.failed += 1
            print(f"FAIL {what}\n{detail}"[:3000])

    def finish(self):
        print(f"{self.name}: {self.passed} passed, {self.failed} failed")
        sys.exit(1 if self.failed else 0)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]
