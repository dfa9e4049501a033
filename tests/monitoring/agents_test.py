#!/usr/bin/env python3
"""twqueuestat's checks and JSON through the monitoring agents that carry them.

An NRPE server (Debian's nagios-nrpe-server) runs on a free loopback port
with a command for a check of a queue of 3,000 destinations, and Debian's
check_nrpe asks for it over version 2 packets, which hold 1,024 bytes: the
first line must arrive whole, with the check's own exit status. A Zabbix
agent (Debian's zabbix-agent) tests a UserParameter giving the JSON of the
same queue: a value the agent takes (JSON, under 512 KB). Every server is
stopped by the test, whatever happens.

usage: agents_test.py TWQUEUESTAT WORK_DIR
"""
import json
import os
import re
import shutil
import stat as modes
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "support"))
from outcome import Outcome, free_port  # noqa: E402

stat, work = sys.argv[1:3]
outcome = Outcome("agents")
report = outcome.report


# The agents run their commands as users of their own (nagios, zabbix): the
# program and the queue go where they can reach them, whatever folder the
# build is in.
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
shared = tempfile.mkdtemp(prefix="twq-agents-")
os.chmod(shared, 0o755)
program = os.path.join(shared, "twqueuestat")
shutil.copy(stat, program)
os.chmod(program, 0o755)
queue = os.path.join(shared, "queue")
os.makedirs(queue)
for i in range(3000):
    with open(os.path.join(queue, f"m{i:05}.MAI"), "w") as out:
        out.write(f"DomainName=destination-number-{i:05}.example\nStatusCode={i % 11}\n")
for folder, _, files in os.walk(shared):
    os.chmod(folder, 0o755)
    for name in files:
        path = os.path.join(folder, name)
        os.chmod(path, os.stat(path).st_mode | modes.S_IRUSR | modes.S_IRGRP | modes.S_IROTH)

try:
    # --- NRPE ---------------------------------------------------------------
    check = [program, "--queue", queue, "-w", "10", "--perfdata-destinations", "50"]
    direct = subprocess.run(check, capture_output=True, timeout=60)
    first = direct.stdout.split(b"\n")[0]
    report(direct.returncode == 1 and len(first) < 1024 and len(direct.stdout) > 1024,
           "the check's first line is under 1,024 bytes, its whole answer longer",
           f"{direct.returncode} {len(first)} {len(direct.stdout)}")
    port = free_port()
    config = os.path.join(work, "nrpe.cfg")
    with open(config, "w") as out:
        out.write(f"pid_file={work}/nrpe.pid\nserver_port={port}\nserver_address=127.0.0.1\n"
                  "nrpe_user=nagios\nnrpe_group=nagios\nallowed_hosts=127.0.0.1\ndont_blame_nrpe=0\n"
                  "command_timeout=60\nconnection_timeout=60\n"
                  f"command[twqueue]={' '.join(check)}\n")
    logs = open(os.path.join(work, "nrpe.log"), "wb")
    nrpe = subprocess.Popen(["/usr/sbin/nrpe", "-c", config, "-f"], stdout=logs, stderr=logs)
    try:
        answer = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            answer = subprocess.run(["/usr/lib/nagios/plugins/check_nrpe", "-H", "127.0.0.1", "-p", str(port),
                                     "-2", "-t", "60", "-c", "twqueue"], capture_output=True, timeout=90)
            if b"Connection refused" not in answer.stdout + answer.stderr:
                break
            time.sleep(0.5)
        got = answer.stdout.split(b"\n")[0] if answer else b""
        # The age of the oldest message may have moved on a second.
        steady = lambda line: re.sub(rb"oldest=[0-9]+s", b"oldest=Ns", line)
        report(answer is not None and answer.returncode == direct.returncode and steady(got) == steady(first),
               "check_nrpe -2 gets the whole first line and the check's exit status",
               f"{answer and answer.returncode}\n{got!r}\n{first!r}\n{answer and answer.stderr!r}")
    finally:
        nrpe.terminate()
        try:
            nrpe.wait(timeout=20)
        except subprocess.TimeoutExpired:
            nrpe.kill()
            nrpe.wait()
        logs.close()

    # --- Zabbix agent -------------------------------------------------------
    config = os.path.join(work, "zabbix_agentd.conf")
    with open(config, "w") as out:
        out.write(f"LogType=file\nLogFile={work}/zabbix_agentd.log\nPidFile={work}/zabbix_agentd.pid\n"
                  "Server=127.0.0.1\nTimeout=3\n"
                  "AllowRoot=0\nUser=zabbix\n"
                  f"UserParameter=twqueue.json,{program} --queue {queue} --format json --top 10 -t 2 2>/dev/null\n"
                  f"UserParameter=twqueue.missing,{program} --queue {queue}-missing --format json --top 10 -t 2 2>/dev/null\n")

    def agent_value(key):
        test = subprocess.run(["/usr/sbin/zabbix_agentd", "-c", config, "-t", key], capture_output=True,
                              timeout=60)
        text = test.stdout.decode("utf-8", "replace")
        match = re.search(r"^" + re.escape(key) + r"\s+\[t\|(.*)\]\s*$", text, re.S)
        value = match.group(1) if match else ""
        try:
            document = json.loads(value)
        except ValueError:
            document = None
        return test, text, value, document

    # The README's recipe: the value fits the 64 KB that Zabbix keeps of a
    # text item in MySQL.
    test, text, value, document = agent_value("twqueue.json")
    report(test.returncode == 0 and document is not None and len(value.encode()) < 65535
           and document["totals"]["count"] == 3000 and document["destinations_left_out"] > 0,
           "the Zabbix agent takes the JSON of 3,000 destinations (--top 10): under 64 KB",
           f"{test.returncode} {len(value)}\n{text[:800]}\n{test.stderr.decode()[:800]}")
    # A queue that cannot be read still gives a document, whose "complete"
    # is what the recipe's trigger looks at.
    test, text, value, document = agent_value("twqueue.missing")
    report(document is not None and document.get("complete") is False
           and document.get("reason", "").startswith("no queue folder at "),
           "a queue the agent's run cannot read gives a document with complete false",
           f"{test.returncode} {value[:400]}\n{text[:800]}")
finally:
    shutil.rmtree(shared, ignore_errors=True)

outcome.finish()
