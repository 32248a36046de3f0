#pragma once
// Shared set-up of the input tests: a data file in a private folder and a
// session whose variables are the file's columns.

#include <gtest/gtest.h>
#include <zlib.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "session/knSession.h"
#include "support/TkTestSupport.h"

namespace tkinput {

class InputTest : public tktest::TempDir {
 protected:
  // Writes the text, makes one variable per column and sets the roles
  // (role slot, 1-based column) and the by-variables (1-based columns).
  knSession& MakeSession(const std::string& name, const std::string& text,
                         std::initializer_list<std::pair<int, int>> roles, std::initializer_list<int> byColumns,
                         int delimiter = knSession::DELIM_COMMA) {
    path_ = PathOf(name);
    tktest::WriteFileBytes(path_, text);
    session_ = std::make_unique<knSession>();
    session_->SetInt(knSession::NV_FIELD_DELIMITER, delimiter);
    session_->SetBool(knSession::NV_HAS_COLUMN_HEADERS, false);
    session_->SetString(knSession::SV_INPUT_FILE, path_.c_str());
    session_->SetInt(knSession::NV_DECIMAL_SEPARATOR, 0);
    session_->SetInt(knSession::NV_THOUSANDS_SEPARATOR, 1);
    session_->CreateVariblesFromDataFile();
    for (const auto& [role, column] : roles) session_->SetKNVarPosition(role, column);
    for (int column : byColumns) session_->AddByVar(session_->GetVar(static_cast<int16_t>(column - 1)));
    return *session_;
  }

  // A gzip copy of the bytes.
  std::string WriteGzip(const std::string& name, const std::string& bytes) {
    const std::string path = PathOf(name);
    gzFile f = gzopen(path.c_str(), "wb");
    gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(f);
    return path;
  }

  std::string path_;
  std::unique_ptr<knSession> session_;
};

}  // namespace tkinput
