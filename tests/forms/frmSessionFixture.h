#pragma once
// Shared set-up of the session window tests: a rates file of two cohorts
// and a window opened on it, with a scripted prompter.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "forms/frmSession.h"
#include "session/knSession.h"
#include "support/TkTestSupport.h"
#include "support/knScriptedPrompter.h"

namespace tkforms {

using S = knSession;

// Two cohorts (Sex 1 and 2) over 2000..2009, or one cohort.
inline std::string RatesCsv(int cohorts = 2, int years = 10) {
  std::string text = "Sex,Year,Rate,SE\n";
  for (int c = 1; c <= cohorts; ++c) {
    for (int y = 0; y < years; ++y) {
      text += std::to_string(c) + "," + std::to_string(2000 + y) + "," + std::to_string(10 + y + c) + ".5,0." +
              std::to_string(1 + y % 9) + "\n";
    }
  }
  return text;
}

// Opens the data file in a new window and chooses Year (column 1) as the
// independent variable, Rate (column 2) as the rate and, with a by-variable,
// Sex (column 0). Returns whether the file opened.
inline bool OpenYearRate(std::unique_ptr<frmSession>& form, knPrompter& prompter, const std::string& data,
                         const frmSessionPreferences& prefs, bool byVar = true) {
  form = std::make_unique<frmSession>(prompter);
  const bool opened = form->SetupSession(data, prefs);
  frmSessionControls& c = form->Controls();
  c.independent.selected = 1;
  form->InputFilePage().OnIndependentVariableChange();
  c.rate.selected = 2;
  if (byVar) {
    form->GetSession().AddByVar(form->GetSession().GetVar(0));
    form->InputFilePage().LoadByControls();
  }
  return opened;
}

class SessionFormTest : public tktest::TempDir {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = PathOf(name);
    tktest::WriteFileBytes(path, text);
    return path;
  }
  // Opens a data file and chooses Year as the independent variable, Rate as
  // the rate and, with a by-variable, Sex.
  frmSession& OpenRates(int cohorts = 2, int years = 10, bool byVar = true) {
    data_ = Write("rates.csv", RatesCsv(cohorts, years));
    EXPECT_TRUE(OpenYearRate(form_, prompter_, data_, prefs_, byVar));
    return *form_;
  }
  // UpdateSession, save, open the saved session in a new window.
  frmSession& SaveAndReopen() {
    const std::string file = PathOf("s.kns");
    form_->SaveSession(file);
    reopened_ = std::make_unique<frmSession>(prompter_);
    EXPECT_TRUE(reopened_->SetupSession(file, prefs_));
    reopened_->Shown();
    return *reopened_;
  }
  // Writes the session as it is (no UpdateSession) and opens it.
  frmSession& WriteAndOpen(knSession& session) {
    const std::string file = PathOf("w.kns");
    session.Write(file.c_str());
    reopened_ = std::make_unique<frmSession>(prompter_);
    EXPECT_TRUE(reopened_->SetupSession(file, prefs_));
    reopened_->Shown();
    return *reopened_;
  }

  tktest::knScriptedPrompter prompter_;
  frmSessionPreferences prefs_;
  std::string data_;
  std::unique_ptr<frmSession> form_;
  std::unique_ptr<frmSession> reopened_;
};

}  // namespace tkforms
