#!/usr/bin/env python3
"""Outputs opened in a fresh program under Xvfb, as a user starts it.

The same private HOME and X server as xvfb_journey.py. The program's own
batch (trendknot -fes) writes the outputs of samples/journey_jump.ini (a
jump model) and samples/journey_pairwise.ini (pairwise comparisons), both
with parametric intervals. Then, for each output, the program is started
with the file on its command line (it computes nothing), with
TRENDKNOT_DEBUG=1; by keys: every tab of the output window, another model
checked, every export, the report printed to PDF through the report
window, the window closed and the program ended.

Fails on any message box the program shows (its "Message shown:" lines)
but the export's completion, on any window that is not one of the
journey's, on a missing export (the AAPC among them) and on a report
without AAPC.

Exit status: 0 passed, 1 failed, 77 skipped.
"""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xvfb_journey as base  # noqa: E402

# The windows a journey may show; any other is a fault.
EXPECTED = re.compile(r"^(|Trendknot Output - .*Fresh_journey_\w+\.kno|Export|Export Complete|Print Options|Report Viewer|"
                      r"Save Report As|Qt Selection Owner for .*|trendknot)$")
EXPORT_COMPLETE = "Message shown: Export Complete: All export files have been created."

# Each output: its exports' enabled boxes after the file name box and
# Browse (Tab steps to "Export All"); the tree's row of an unchecked model
# of the first cohort (rows below the top); whether its report shows an AAPC
# table (a jump model's sub-models have none); its own exports.
OUTPUTS = {
    "journey_jump": {"boxes": 9, "other": 1, "aapc": False, "exports": ("Jump.Model",)},
    "journey_pairwise": {"boxes": 9, "other": 2, "aapc": True, "exports": ("Comparison",)},
}
WANTED = ("Data", "APC", "AAPC", "Model.Estimates", "Model.Selection", "Final.Selected.Model")


class FreshOutputJourney(base.Journey):
    def __init__(self, args, root):
        super().__init__(args, root)
        for stem in OUTPUTS:
            for ext in (".ini", ".txt"):
                shutil.copy(os.path.join(args.source, "samples", stem + ext), self.work)
        self.env["TRENDKNOT_DEBUG"] = "1"

    def all_names(self):
        return [n for n in (self.name(w) for w in self.windows(".")) if n]

    def unexpected(self):
        for n in self.all_names():
            if not EXPECTED.match(n):
                raise base.Failure("%s: an unexpected window '%s' (windows: %s)" % (self.step, n, self.all_names()))

    def windows(self, pattern):
        found = super().windows(pattern)
        if pattern != ".":
            self.unexpected()  # checked on every wait for a window
        return found

    def wait_file(self, path, timeout=120.0):
        end = time.monotonic() + timeout * self.args.slow
        while time.monotonic() < end:
            if os.path.exists(path) and os.path.getsize(path) > 0:
                size = os.path.getsize(path)
                time.sleep(0.3)
                if os.path.getsize(path) == size:
                    return
            if self.program is not None and self.program.poll() is not None:
                raise base.Failure("%s: the program ended (status %s) before %s was written"
                                   % (self.step, self.program.returncode, os.path.basename(path)))
            self.unexpected()
            time.sleep(0.1)
        raise base.Failure("%s: no %s within %.0f s (windows: %s)"
                           % (self.step, os.path.basename(path), timeout, self.all_names()))

    def batch(self, stem):
        self.step = "the batch run of %s.ini" % stem
        try:
            r = subprocess.run([self.args.binary, "-fes", os.path.join(self.work, stem + ".ini")], cwd=self.work,
                               env={**self.env, "TRENDKNOT_DEBUG": "0"}, stdin=subprocess.DEVNULL,
                               capture_output=True, text=True, timeout=600 * self.args.slow)
        except subprocess.TimeoutExpired:
            raise base.Failure("%s: still running after %.0f s" % (self.step, 600 * self.args.slow))
        output = os.path.join(self.work, stem + ".kno")
        if r.returncode != 0 or not os.path.exists(output):
            raise base.Failure("%s: status %d, no %s? %s" % (self.step, r.returncode, output, r.stderr[-2000:]))
        # Under a name of its own: the batch's own exports stay apart.
        fresh = os.path.join(self.work, "Fresh_" + stem + ".kno")
        os.rename(output, fresh)
        return fresh

    def run(self):
        outputs = {stem: self.batch(stem) for stem in OUTPUTS}
        for stem, output in outputs.items():
            self.current = stem
            self.log_path = os.path.join(self.root, "trendknot_%s.log" % stem)
            log = open(self.log_path, "w")
            self.program = subprocess.Popen([self.args.binary, output], cwd=self.work, env=self.env,
                                            stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            try:
                self.drive_output(stem, output)
                self.step = "%s: the program ends" % stem
                try:
                    status = self.program.wait(timeout=60 * self.args.slow)
                except subprocess.TimeoutExpired:
                    raise base.Failure("the program is still running after its last window closed (windows: %s)"
                                       % self.all_names())
                if status != 0:
                    raise base.Failure("the program ended with status %d" % status)
            finally:
                if self.program.poll() is None:
                    self.shot("fresh_%s_failure" % stem)
                    self.program.kill()
                    self.program.wait()
                log.close()
            self.check_output(stem, output)

    def drive_output(self, stem, output):
        base_name = os.path.splitext(output)[0]
        self.step = "%s: the output window" % stem
        window = self.wait_window(r"^Trendknot Output - .*Fresh_%s\.kno$" % stem, 180)
        self.shot("fresh_%s_output" % stem)

        # From the title bar's Open: Help, the ribbon tabs, the Output
        # page's ten buttons, Filter Cohorts, the two model arrows, the
        # cohort tree, the result tabs (six).
        self.step = "%s: every tab" % stem
        self.keys(window, *["Tab"] * 17)
        for tab in range(6):
            self.unexpected()
            self.shot("fresh_%s_tab%d" % (stem, tab))
            self.keys(window, "Right")
        self.keys(window, *["Left"] * 6)

        self.step = "%s: another model" % stem
        self.keys(window, "shift+Tab", "Home", *["Down"] * OUTPUTS[stem]["other"], "space")
        time.sleep(0.5)
        self.unexpected()
        self.shot("fresh_%s_other_model" % stem)

        # From the tree back over the arrows, Filter Cohorts, Output
        # Properties and Options to Export.
        self.step = "%s: export" % stem
        self.keys(window, *["shift+Tab"] * 6, "space")
        export = self.wait_window(r"^Export$")
        self.keys(export, "ctrl+a")
        self.type(export, base_name)
        self.keys(export, *["Tab"] * (OUTPUTS[stem]["boxes"] + 2), "space")
        self.shot("fresh_%s_export_dialog" % stem)
        self.keys(export, "Return")
        done = self.wait_window(r"^Export Complete$", 300)
        self.keys(done, "Return")
        self.wait_gone(done)
        self.wait_gone(export)

        # The focus came back to Export; Print is the one before.
        self.step = "%s: print" % stem
        self.keys(window, "shift+Tab", "space")
        options = self.wait_window(r"^Print Options$")
        # Its radio buttons and boxes: "Print All Cohorts" and "Print All"
        # clicked (the dialog's layout at its size).
        self.click(options, PRINT_ALL_COHORTS)
        self.click(options, PRINT_ALL)
        self.shot("fresh_%s_print_options" % stem)
        self.keys(options, "alt+p")
        viewer = self.wait_window(r"^Report Viewer$", 300)
        self.shot("fresh_%s_report_viewer" % stem)
        self.save_pdf(viewer, base_name + " report.pdf")
        self.xdo("windowclose", viewer)
        self.wait_gone(viewer)

        self.step = "%s: close" % stem
        # The focus came back to Print: Save & Close, Close.
        self.keys(window, "shift+Tab", "shift+Tab", "space")
        self.wait_gone(window)

    def click(self, window, place):
        self.focus(window)
        self.xdo("mousemove", "--window", window, str(place[0]), str(place[1]))
        self.xdo("click", "1")
        time.sleep(0.3)

    def save_pdf(self, viewer, pdf):
        # The report's tool bar takes no focus: "Save as PDF..." is clicked.
        self.click(viewer, SAVE_AS_PDF)
        save = self.wait_window(r"^Save Report As$")
        self.keys(save, "ctrl+a")
        self.type(save, pdf)
        self.keys(save, "Return")
        self.wait_gone(save)
        self.wait_file(pdf)

    def check_output(self, stem, output):
        self.step = "%s: check" % stem
        base_name = os.path.splitext(output)[0]
        errors = []
        with open(self.log_path, errors="replace") as f:
            log = f.read()
        messages = [l for l in log.splitlines() if l.startswith("Message shown:")]
        for m in messages:
            if m != EXPORT_COMPLETE:
                errors.append("a message: " + m)
        if EXPORT_COMPLETE not in messages:
            errors.append("no export completion in the debug log (messages: %s)" % messages)
        for name in WANTED + OUTPUTS[stem]["exports"]:
            path = "%s.Export.%s.txt" % (base_name, name)
            if not os.path.exists(path) or len(base.tab_rows(path)) == 0:
                errors.append("no rows in %s (exports: %s)" % (os.path.basename(path), self.exports()))
        pdf = base_name + " report.pdf"
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout
        # Beyond the footnote on the intervals' method: the AAPC table.
        aapc = text.replace("APC/AAPC", "")
        if OUTPUTS[stem]["aapc"] and "AAPC" not in aapc:
            errors.append("the report has no AAPC table: %s" % text[:600])
        if "Parametric" not in text:
            errors.append("the report names no parametric intervals: %s" % text[:600])
        if errors:
            raise base.Failure("\n".join(errors))

    def exports(self):
        return sorted(n for n in os.listdir(self.work) if ".Export." in n)


# "Save as PDF..." in the report window's tool bar (pixels from its corner).
SAVE_AS_PDF = (175, 14)
# "Print All Cohorts" and "Print All" in the Print Options dialog.
PRINT_ALL_COHORTS = (30, 49)
PRINT_ALL = (300, 54)


def main():
    if shutil.which("pdftotext") is None:
        print("skipped: pdftotext is not installed")
        return base.SKIP
    base.Journey = FreshOutputJourney
    base.__file__ = os.path.abspath(__file__)
    return base.main()


if __name__ == "__main__":
    sys.exit(main())
