#!/usr/bin/env python3
"""twqueuestat --format prometheus against the real programs that read it.

Debian's promtool checks the text of an example queue, a hostile one and an
empty one. Then a node exporter (its textfile collector on the folder that
twqueuestat writes into) and a Prometheus server scraping it run on free
loopback ports; the server's answer to twqueue_messages must be the queue's
counts. Both are stopped at the end, whatever happens.

usage: prometheus_test.py TWQUEUESTAT SOURCE_DIR WORK_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.parse
import urllib.request

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "support"))
from outcome import Outcome, free_port  # noqa: E402

stat, source, work = sys.argv[1:4]
outcome = Outcome("prometheus")
report = outcome.report


def queue(name, files):
    folder = os.path.join(work, name)
    os.makedirs(folder)
    for file, content in files.items():
        with open(os.path.join(folder, file), "wb") as out:
            out.write(content)
    return folder


def twqueuestat(*arguments):
    return subprocess.run([stat, *arguments], capture_output=True, timeout=60)


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
example = os.path.join(source, "examples/prefix/drive_c/Tarnwick/Queues/SMTP/Outgoing")
hostile = queue("hostile", {
    "1.MAI": b'DomainName=quote"back\\slash.example\n',
    "2.MAI": b"DomainName=bad\xff.example\n",
    "3.MAI": b"DomainName=bad\xfe.example\n",  # the same label once both are U+FFFD
    "4.MAI": b"DomainName=_other\n",
    "5.MAI": b"DomainName=x} 1\n# TYPE\n",
    "6.MAI": b"DomainName=\xe2\x80\xa8sep.example\nStatusCode=99\n",
    "7.MAI": b"no destination\n",
})
empty = queue("empty", {})

for name, folder, extra in (("the example queue", example, []), ("a hostile queue", hostile, []),
                            ("a hostile queue with two series of its own", hostile, ["--top", "2"]),
                            ("an empty queue", empty, [])):
    run = twqueuestat("--queue", folder, "--format", "prometheus", *extra)
    check = subprocess.run(["promtool", "check", "metrics"], input=run.stdout, capture_output=True, timeout=60)
    text = run.stdout.decode("utf-8")
    report(run.returncode == 0 and check.returncode == 0 and not check.stdout and not check.stderr
           and text.endswith("\n") and "\r" not in text and not text.startswith("\ufeff"),
           f"promtool accepts {name}", run.stderr.decode() + check.stdout.decode() + check.stderr.decode() + text)
missing = twqueuestat("--queue", os.path.join(work, "no-such-folder"), "--format", "prometheus")
check = subprocess.run(["promtool", "check", "metrics"], input=missing.stdout, capture_output=True, timeout=60)
report(missing.returncode == 1 and check.returncode == 0 and b"twqueue_scan_success 0\n" in missing.stdout
       and b"twqueue_messages" not in missing.stdout,
       "a queue that cannot be read: the scan failed, and no numbers", missing.stdout.decode() + check.stdout.decode())
empty_text = twqueuestat("--queue", empty, "--format", "prometheus").stdout.decode()
report(all(series in empty_text for series in (
    'twqueue_messages{destination="_other"} 0', 'twqueue_messages_by_state{state="10"} 0',
    'twqueue_unprocessed_entries{kind="vanished"} 0', 'twqueue_message_age_seconds_bucket{le="+Inf"} 0',
    "twqueue_message_age_seconds_count 0", "twqueue_scan_success 1")),
    "an empty queue still writes every series", empty_text)

# Labels that promtool takes, and those it would refuse or flag never get
# that far: a name given twice, or one Prometheus keeps for itself, is a
# usage error with nothing on standard output.
labelled = twqueuestat("--queue", example, "--format", "prometheus", "--label", "queue=outbound-primary",
                       "--label", "server=mail1.example", "--label", "datacenter=fra-c2", "--label", "owner=messaging",
                       "--label", "env=production", "--label", "role=relay")
check = subprocess.run(["promtool", "check", "metrics"], input=labelled.stdout, capture_output=True, timeout=60)
report(labelled.returncode == 0 and check.returncode == 0 and not check.stdout and not check.stderr
       and b'twqueue_scan_success{queue="outbound-primary",server="mail1.example",datacenter="fra-c2",'
           b'owner="messaging",env="production",role="relay"} 1\n' in labelled.stdout,
       "promtool accepts six labels on every series", labelled.stderr.decode() + check.stdout.decode())
for refused in (["--label", "a=1", "--label", "a=2"], ["--label", "quantile=0.5"], ["--label", "le=1"],
                ["--label", "destination=x"]):
    run = twqueuestat("--queue", example, "--format", "prometheus", *refused)
    report(run.returncode == 3 and not run.stdout and run.stderr.count(b"\n") == 1,
           f"{' '.join(refused)} is refused before any series is written", run.stderr.decode())

# The real thing: node exporter's textfile collector, Prometheus scraping it.
textfiles = os.path.join(work, "textfiles")
os.makedirs(textfiles)
# Two queues (here one queue and a copy of it, as two servers would give)
# into one folder, told apart by --label: the exporter takes both.
for name in ("a", "b"):
    run = twqueuestat("--queue", example, "--format", "prometheus", "--label", f"queue={name}", "--output",
                      os.path.join(textfiles, f"twqueue-{name}.prom"))
    report(run.returncode == 0 and not run.stdout, f"queue {name} written with --output", run.stderr.decode())
expected = {d["name"]: d["count"] for d in json.loads(twqueuestat("--queue", example, "--format", "json").stdout)
            ["destinations"]}
exporter_port, server_port = free_port(), free_port()
config = os.path.join(work, "prometheus.yml")
with open(config, "w") as out:
    out.write("global:\n  scrape_interval: 1s\nscrape_configs:\n  - job_name: node\n    static_configs:\n"
              f"      - targets: ['127.0.0.1:{exporter_port}']\n")
logs = open(os.path.join(work, "servers.log"), "wb")
exporter = subprocess.Popen(["prometheus-node-exporter", "--collector.disable-defaults", "--collector.textfile",
                             f"--collector.textfile.directory={textfiles}",
                             f"--web.listen-address=127.0.0.1:{exporter_port}"], stdout=logs, stderr=logs)
server = subprocess.Popen(["prometheus", f"--config.file={config}", f"--storage.tsdb.path={work}/tsdb",
                           f"--web.listen-address=127.0.0.1:{server_port}"], stdout=logs, stderr=logs)
try:
    got = {}
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        time.sleep(1)
        try:
            url = f"http://127.0.0.1:{server_port}/api/v1/query?" + urllib.parse.urlencode({"query": "twqueue_messages"})
            with urllib.request.urlopen(url, timeout=5) as answer:
                result = json.load(answer)["data"]["result"]
        except (OSError, ValueError, KeyError):
            continue
        got = {(r["metric"].get("queue"), r["metric"]["destination"]): int(float(r["value"][1])) for r in result}
        if got:
            break
    want = {(queue, destination): count for queue in ("a", "b")
            for destination, count in {**expected, "_other": 0}.items()}
    report(got == want, "Prometheus scrapes the node exporter's textfiles: both queues' counts",
           f"got {got}\nexpected {want}")
finally:
    for process in (server, exporter):
        process.terminate()
    for process in (server, exporter):
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    logs.close()
with open(os.path.join(work, "servers.log"), "rb") as log:
    said = log.read()
report(b"collected before" not in said, "the exporter takes both files without a clash", said.decode()[-2000:])

# The README's own alert rules, under promtool's rule tests, on series of
# two servers: each rule keeps its instance and job, and fires for the
# server it is about.
with open(os.path.join(source, "README.md")) as readme:
    rules = re.search(r"```yaml\n(groups:.*?)```", readme.read(), re.S)
report(rules is not None, "the README has alert rules")
if rules:
    with open(os.path.join(work, "rules.yml"), "w") as out:
        out.write(rules.group(1))
    series = {
        # Server a: three of five messages under 320 minutes; b: all of them.
        'twqueue_message_age_seconds_count{instance="a",job="twq"}': "5x30",
        'twqueue_message_age_seconds_bucket{instance="a",job="twq",le="19200"}': "3x30",
        'twqueue_message_age_seconds_count{instance="b",job="twq"}': "2x30",
        'twqueue_message_age_seconds_bucket{instance="b",job="twq",le="19200"}': "2x30",
        # Server b could not read two command files; a's scans stopped at 5m.
        'twqueue_unprocessed_entries{instance="a",job="twq",kind="unreadable"}': "0x30",
        'twqueue_unprocessed_entries{instance="b",job="twq",kind="unreadable"}': "2x30",
        'twqueue_scan_success{instance="a",job="twq"}': "1x30",
        'twqueue_scan_success{instance="b",job="twq"}': "1x30",
        'twqueue_scan_timestamp_seconds{instance="a",job="twq"}': "0+60x5 300x25",
        'twqueue_scan_timestamp_seconds{instance="b",job="twq"}': "0+60x30",
    }
    tests = "rule_files:\n  - rules.yml\nevaluation_interval: 1m\ntests:\n  - interval: 1m\n    input_series:\n"
    for name, values in series.items():
        tests += f"      - series: '{name}'\n        values: '{values}'\n"
    tests += """    alert_rule_test:
      - eval_time: 25m
        alertname: TarnwickMailWaitingOver320Minutes
        exp_alerts:
          - exp_labels: {instance: a, job: twq}
      - eval_time: 25m
        alertname: TarnwickCommandFilesUnreadable
        exp_alerts:
          - exp_labels: {instance: b, job: twq, kind: unreadable}
      - eval_time: 25m
        alertname: TarnwickQueueNotSeen
        exp_alerts:
          - exp_labels: {instance: a, job: twq}
"""
    with open(os.path.join(work, "rules_test.yml"), "w") as out:
        out.write(tests)
    run = subprocess.run(["promtool", "test", "rules", "rules_test.yml"], cwd=work, capture_output=True, timeout=120)
    report(run.returncode == 0, "promtool: the README's alert rules fire per server, labels kept",
           run.stdout.decode() + run.stderr.decode())

outcome.finish()
