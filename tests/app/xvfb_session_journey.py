#!/usr/bin/env python3
"""The session window of the real program under Xvfb, by keys and clicks.

The same private HOME and X server as xvfb_journey.py. The sample is opened
from the start page; on its session window:
  - "Add..." of the by-variables with a column that already is one (Sex):
    the refusal's message comes, the dialog stays, the program goes on;
  - the Minimum box typed "7" and the ribbon's Verify clicked at once (the
    box not left): the check refuses minimum 7 above maximum 6;
  - the Maximum box typed "a12" (its key filter and length leave "1") and
    the ribbon's Save clicked at once: the saved session runs with at most
    one trendknot (tk-run and tk-dump of the saved session);
  - the ribbon's Close closes the saved session and the program ends.

Ribbon buttons take no focus: the clicks are mouse clicks at the buttons'
places in the frame (the frame's layout at its default size).

Exit status: 0 passed, 1 failed, 77 skipped.
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xvfb_journey as base  # noqa: E402

# Places in the session frame (pixels from its top left corner).
RIBBON_SAVE = (275, 80)
RIBBON_CLOSE = (353, 80)
RIBBON_VERIFY = (797, 80)
PAGE_METHOD = (171, 127)
BOX_MINIMUM = (348, 193)
BOX_MAXIMUM = (348, 221)
BY_VARIABLES_FIRST = (467, 637)


class SessionJourney(base.Journey):
    def click(self, window, place):
        self.focus(window)
        self.xdo("mousemove", "--window", window, str(place[0]), str(place[1]))
        self.xdo("click", "1")
        time.sleep(0.4)

    def retype(self, window, place, text):
        self.click(window, place)
        self.xdo("key", "ctrl+a")
        self.xdo("type", "--delay", "30", text)
        time.sleep(0.3)

    def drive(self):
        work = self.work
        self.step = "start page"
        start = self.wait_window(r"^Trendknot Regression Program$", 60)
        self.step = "open the sample"
        self.keys(start, "space")
        dialog = self.wait_window(r"^Open$")
        self.type(dialog, os.path.join(work, "sample.ini"))
        self.keys(dialog, "Return")
        session = self.wait_window(r"^Trendknot Session - .*sample\.ini")

        # The by-variable list, then Tab to "Add...".
        self.step = "add a by-variable that already is one"
        self.click(session, BY_VARIABLES_FIRST)
        self.keys(session, "Tab", "space")
        add = self.wait_window(r"^Add By Variable$")
        self.keys(add, "Home", "Return")
        refused = self.wait_window(r"^Trendknot$")
        self.shot("session_add_by_variable_refused")
        self.keys(refused, "Return")
        self.wait_gone(refused)
        if add not in self.windows(r"^Add By Variable$"):
            raise base.Failure("the Add By Variable dialog closed after the refusal")
        self.keys(add, "Escape")
        self.wait_gone(add)

        self.step = "type the minimum and click Verify"
        self.click(session, PAGE_METHOD)
        self.retype(session, BOX_MINIMUM, "7")
        self.shot("session_typed_minimum")
        self.click(session, RIBBON_VERIFY)
        error = self.wait_window(r"^Error - Invalid Settings$", 60)
        self.shot("session_verify_typed_minimum")
        self.keys(error, "Return")
        self.wait_gone(error)

        self.step = "type the maximum and click Save"
        self.retype(session, BOX_MINIMUM, "0")
        self.retype(session, BOX_MAXIMUM, "a12")
        self.click(session, RIBBON_SAVE)
        save = self.wait_window(r"^Save")
        self.type(save, os.path.join(work, "Typed.kns"))
        self.keys(save, "Return")
        self.wait_gone(save)
        saved = os.path.join(work, "Typed.kns")
        end = time.monotonic() + 30 * self.args.slow
        while not os.path.exists(saved) and time.monotonic() < end:
            time.sleep(0.1)
        time.sleep(0.5)

        self.step = "close the session"
        self.click(session, RIBBON_CLOSE)
        self.wait_gone(session)

    def check(self):
        self.step = "check"
        saved = os.path.join(self.work, "Typed.kns")
        if not os.path.exists(saved):
            raise base.Failure("no Typed.kns")
        tk_run = os.path.join(os.path.dirname(self.args.tk_dump), "tk-run")
        output = os.path.join(self.work, "Typed.kno")
        run = subprocess.run([tk_run, saved, "-o", output, "--quiet"], capture_output=True, text=True,
                             env=self.env)
        if run.returncode != 0:
            raise base.Failure("tk-run of the saved session failed: %s" % run.stderr)
        dump = subprocess.run([self.args.tk_dump, output], capture_output=True, text=True, env=self.env)
        if dump.returncode != 0:
            raise base.Failure("tk-dump failed: %s" % dump.stderr)
        knots = {int(r.split("\t")[3]) for r in dump.stdout.splitlines() if r.startswith("model\t")}
        if not knots or max(knots) != 1:
            raise base.Failure("the saved session's models have %s trendknots, the typed maximum is 1"
                               % sorted(knots))


def main():
    # The shared main runs the journey of this file (also when it starts
    # itself again inside the X server).
    base.Journey = SessionJourney
    base.__file__ = os.path.abspath(__file__)
    return base.main()


if __name__ == "__main__":
    sys.exit(main())
