#pragma once
// knGridSink: a result grid the output window registers with the display
// manager (knOutputDisplayManager::AddGridControl). The manager writes a
// registered grid's texts, headers, counts and layout through it instead of
// into its off-screen cache. Cells are addressed by 0-based column and row;
// colours by their names ("White", "PaleTurquoise", "PeachPuff", ...).
// Ownership: the window owns its grids; the manager borrows them.

#include <string>

class knGridSink {
 public:
  virtual ~knGridSink() = default;
  virtual void SetCell(int iCol, int iRow, const std::string& text) = 0;
  virtual std::string GetCell(int iCol, int iRow) const = 0;
  virtual void SetColumnHeaderText(int iCol, const std::string& text) = 0;
  virtual std::string GetColumnHeaderText(int iCol) const = 0;
  virtual void SetColumnVisible(int iCol, bool bVisible) = 0;
  virtual bool IsColumnVisible(int iCol) const = 0;
  virtual void SetColumnCount(int n) = 0;
  virtual int GetColumnCount() const = 0;
  virtual void SetRowCount(int n) = 0;
  virtual int GetRowCount() const = 0;
  virtual void SetVisible(bool bVisible) = 0;
  virtual void SetColumnWidth(int iCol, int iWidth) = 0;
  virtual int GetColumnWidth(int iCol) const = 0;
  virtual void SetColumnHeaderHeight(int iHeight) = 0;
  virtual void SetRowBackColor(int iRow, const std::string& colour) = 0;
};
