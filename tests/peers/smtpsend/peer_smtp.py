#!/usr/bin/python3
"""An SMTP peer for the sender's tests: records every command and message,
refuses chosen recipients with 550 and answers ETRN. Runs until killed."""
import argparse
import os
import signal
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP

ap = argparse.ArgumentParser()
ap.add_argument("--host", default="127.0.0.1")
ap.add_argument("--port", type=int, default=25)
ap.add_argument("--out", required=True)
ap.add_argument("--reject-rcpt", action="append", default=[])
args = ap.parse_args()
os.makedirs(args.out, exist_ok=True)
lock = threading.Lock()
count = [0]


def log(line):
    with lock, open(os.path.join(args.out, "commands.log"), "a") as f:
        f.write(line + "\n")


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in args.reject_rcpt:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with lock:
            count[0] += 1
            n = count[0]
        base = os.path.join(args.out, "msg%d" % n)
        with open(base + ".env", "w") as f:
            f.write("MAIL %s\n" % envelope.mail_from)
            for r in envelope.rcpt_tos:
                f.write("RCPT %s\n" % r)
        # Written under a temporary name so that a reader never sees half.
        with open(base + ".tmp", "wb") as f:
            f.write(envelope.original_content)
        os.rename(base + ".tmp", base + ".eml")
        return "250 OK queued"


class LoggingSMTP(SMTP):
    async def smtp_HELO(self, arg):
        log("HELO " + (arg or ""))
        await super().smtp_HELO(arg)

    async def smtp_EHLO(self, arg):
        log("EHLO " + (arg or ""))
        await super().smtp_EHLO(arg)

    async def smtp_ETRN(self, arg):
        log("ETRN " + (arg or ""))
        await self.push("250 Queuing for node %s started" % arg)

    async def smtp_QUIT(self, arg):
        log("QUIT")
        await super().smtp_QUIT(arg)


class LoggingController(Controller):
    def factory(self):
        return LoggingSMTP(self.handler, **self.SMTP_kwargs)


controller = LoggingController(Handler(), hostname=args.host, port=args.port)
controller.start()
open(os.path.join(args.out, "ready"), "w").close()
done = threading.Event()
signal.signal(signal.SIGTERM, lambda *a: done.set())
signal.signal(signal.SIGINT, lambda *a: done.set())
done.wait()
controller.stop()
