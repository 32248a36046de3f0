// The preview's "Displaying ... Lines" list: 5, 10, 20, 50 or 100 data
// lines; 20 when a file is opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/frmSession.h"
#include "frmSessionFixture.h"

namespace {

using frmSessionPreviewLinesTest = tkforms::SessionFormTest;

TEST_F(frmSessionPreviewLinesTest, TheListSetsHowManyDataLinesThePreviewShows) {
  EXPECT_EQ(frmSessionInputFilePage::PreviewLineChoices(), (std::vector<int32_t>{5, 10, 20, 50, 100}));
  frmSession& f = OpenRates(2, 30);  // 60 data lines
  const frmSessionControls& c = f.Controls();
  EXPECT_EQ(c.previewLines, 20);
  EXPECT_EQ(c.preview.size(), 20u);
  const struct {
    int32_t choice;
    size_t shown;
  } cases[] = {{5, 5}, {50, 50}, {100, 60}, {7, 60}, {0, 60}, {10, 10}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.choice);
    f.InputFilePage().SetPreviewLines(k.choice);
    EXPECT_EQ(c.preview.size(), k.shown);
  }
  EXPECT_EQ(c.preview.front().front(), "1");
  EXPECT_EQ(c.preview.front().at(1), "2000");
  // Another file opens with 20 again.
  frmSession& other = OpenRates(2, 30);
  EXPECT_EQ(other.Controls().previewLines, 20);
}

}  // namespace
