#include "OrxBase/platform/CursorShape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "OrxBase/core/BaseNode.h"
#include "OrxBase/core/LanguageModule.h"
#include "OrxBase/core/Module.h"
#include "OrxBase/os/Cursor.h"
#include "OrxBase/os/Locale.h"
#include "OrxBase/os/ModuleImage.h"
#include "OrxBase/os/ThreadLocaleScope_test.h"

namespace ORXBASE_NAMESPACE {
namespace {

class CursorShapes : public ::testing::Test {
 protected:
  void SetUp() override { setCursor(loadSystemCursor(IDC_ARROW)); }
};

TEST_F(CursorShapes, EveryStandardIdShowsItsSystemCursorUntilTheScopeEnds) {
  // The ids have gaps: 32517 to 32641 and 32647 are left out, and the next test takes values from
  // those gaps as ids that do not load.
  for (unsigned id : {32512u, 32513u, 32514u, 32515u, 32516u, 32642u, 32643u, 32644u, 32645u, 32646u, 32648u, 32649u}) {
    {
      CursorShape shape(id, thisModule());
      ASSERT_NE(shape.getCurrentCursor(), nullptr) << id;
      EXPECT_EQ(inqSystemCursorId(getCursor()), id);
      EXPECT_EQ(shape.getPreviousCursor(), loadSystemCursor(IDC_ARROW));
      EXPECT_TRUE(shape.isCursorUpToDate());
    }
    EXPECT_EQ(getCursor(), loadSystemCursor(IDC_ARROW)) << id;
  }
}

TEST_F(CursorShapes, ACursorThatCannotBeLoadedChangesNothing) {
  // The cross instead of the fixture's arrow: a failed shape that fell back to the default arrow
  // would otherwise go unnoticed.
  setCursor(loadSystemCursor(IDC_CROSS));
  for (unsigned id : {0u, 100u, 32511u, 32517u, 32641u, 32647u, 32650u}) {
    {
      CursorShape shape(id, thisModule());
      EXPECT_EQ(shape.getCurrentCursor(), nullptr) << id;
      EXPECT_EQ(shape.getPreviousCursor(), nullptr) << id;
      // A shape without a cursor has nothing to show, so it counts as up to date, yet
      // updateCursor() still returns false.
      EXPECT_TRUE(shape.isCursorUpToDate());
      EXPECT_FALSE(shape.updateCursor());
      EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_CROSS);
    }
    EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_CROSS);
  }
  CursorShape byName(u"NoSuchCursor", thisModule());
  CursorShape byClass(BaseNode::Class());
  CursorShape byNothing(static_cast<const OrxClass*>(nullptr));
  for (const CursorShape* shape : {&byName, &byClass, &byNothing}) EXPECT_EQ(shape->getCurrentCursor(), nullptr);
  EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_CROSS);
}

TEST_F(CursorShapes, NestedShapesRestoreInReverseOrder) {
  {
    CursorShape wait(IDC_WAIT, thisModule());
    {
      CursorShape beam(IDC_IBEAM, thisModule());
      EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_IBEAM);
      EXPECT_FALSE(wait.isCursorUpToDate());
    }
    EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_WAIT);
  }
  EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_ARROW);
}

TEST_F(CursorShapes, TheDefaultIsTheArrow) {
  setCursor(loadSystemCursor(IDC_HAND));
  {
    CursorShape arrow;
    EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_ARROW);
  }
  EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_HAND);
}

TEST_F(CursorShapes, UpdateCursorShowsItsCursorAgain) {
  CursorShape wait(IDC_WAIT, thisModule());
  setCursor(loadSystemCursor(IDC_NO));
  EXPECT_FALSE(wait.isCursorUpToDate());
  EXPECT_TRUE(wait.updateCursor());
  EXPECT_TRUE(wait.isCursorUpToDate());
  EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_WAIT);
  // The result tells that the cursor is shown, not that it changed: a repeated call returns true
  // as well.
  EXPECT_TRUE(wait.updateCursor());
}

TEST_F(CursorShapes, AssignmentTakesOverALoadedCursorOnly) {
  CursorShape target(IDC_WAIT, thisModule());
  {
    CursorShape missing(32517, thisModule());
    target = missing;
    EXPECT_EQ(inqSystemCursorId(target.getCurrentCursor()), IDC_WAIT);
    EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_WAIT);
  }
  setCursor(loadSystemCursor(IDC_NO));
  CursorShape hand(IDC_HAND, thisModule());  // previous: the no-entry sign
  setCursor(loadSystemCursor(IDC_CROSS));
  target = hand;
  EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_HAND);
  EXPECT_EQ(target.getCurrentCursor(), hand.getCurrentCursor());
  // The previous cursor comes from the assigned shape (the no-entry sign), not from what was shown
  // at the assignment (the cross) or what target had saved before.
  EXPECT_EQ(inqSystemCursorId(target.getPreviousCursor()), IDC_NO);
}

// The cursor resources of the test (testdata/Cursors.manifest) and its German
// language module (testdata/CursorsDEU.manifest).
std::vector<unsigned char> testFile(const char* name) {
  std::ifstream in(std::string(ORX_CURSOR_TESTDATA) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<unsigned char> fileOf(HCURSOR cursor) {
  const auto file = inqCursorFile(cursor);
  return {file.begin(), file.end()};
}

HINSTANCE openCursorLanguageModule(HINSTANCE, unsigned short) { return loadLanguageModule(ORX_CURSOR_LANGUAGE_MODULE); }

// The test program's Module, initialised with or without its language module.
class ModuleCursors : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    setCursor(loadSystemCursor(IDC_ARROW));
    const SatelliteLoader previous = setSatelliteLoader(GetParam() ? &openCursorLanguageModule : nullptr);
    entry_ = std::make_unique<ModuleEntry>(thisModule(), programModuleHandle());
    setSatelliteLoader(previous);
    ASSERT_TRUE(entry_->isInitialised());
    ASSERT_EQ(thisModule().getResourceModuleHandle() != thisModule().getModuleHandle(), GetParam());
  }
  void TearDown() override { entry_.reset(); }

  bool withLanguageModule() const { return GetParam(); }

 private:
  std::unique_ptr<ModuleEntry> entry_;
};

TEST_P(ModuleCursors, ACursorResourceIsFoundLanguageModuleFirstAndShown) {
  const std::vector<unsigned char> english = testFile("cursor-en.cur");
  const std::vector<unsigned char> german = testFile("cursor-de.cur");
  const std::vector<unsigned char> fromLanguageModule = testFile("cursor-language-module.cur");
  ASSERT_FALSE(english.empty());
  ThreadLocaleScope locale(0x0409);
  struct Case {
    const char16_t* name;  // null: by number
    unsigned id;
    std::uint32_t locale;
    const std::vector<unsigned char>* without;  // the file found without / with the language module (null: none)
    const std::vector<unsigned char>* with;
  };
  const Case cases[] = {
      {nullptr, 300, 0x0409, &english, &english},  // the language rules: the thread's language
      {nullptr, 300, 0x0407, &german, &german},
      {nullptr, 300, 0x0C07, &english, &english},                // neither 0x0C07 nor 0x0007: the default choice
      {nullptr, 302, 0x0409, nullptr, &fromLanguageModule},      // only in the language module
      {u"HandPoint", 0, 0x0409, &english, &fromLanguageModule},  // the language module first
      {u"handpoint", 0, 0x0409, &english, &fromLanguageModule},  // names without regard to case
      {u"Shadowed", 0, 0x0409, &english, &english},              // no cursor file there: the module's own
      {u"Broken", 0, 0x0409, nullptr, nullptr},                  // an icon file is no cursor
      {nullptr, 301, 0x0409, nullptr, nullptr},                  // another type
      {u"Missing", 0, 0x0409, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name))
                        : std::to_string(c.id));
    setThreadLocale(c.locale);
    const std::vector<unsigned char>* expected = withLanguageModule() ? c.with : c.without;
    const HCURSOR loaded = c.name ? loadModuleCursor(thisModule(), c.name) : loadModuleCursor(thisModule(), c.id);
    if (expected == nullptr) {
      EXPECT_EQ(loaded, nullptr);
      continue;
    }
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(fileOf(loaded), *expected);
    EXPECT_EQ(inqSystemCursorId(loaded), 0u);
    {
      CursorShape shape = c.name ? CursorShape(c.name, thisModule()) : CursorShape(c.id, thisModule());
      EXPECT_EQ(shape.getCurrentCursor(), loaded);  // the same bytes, the same cursor
      EXPECT_EQ(getCursor(), loaded);
      EXPECT_EQ(inqSystemCursorId(shape.getPreviousCursor()), IDC_ARROW);
    }
    EXPECT_EQ(inqSystemCursorId(getCursor()), IDC_ARROW);
  }
}

TEST_P(ModuleCursors, ACursorOutlivesItsLanguageModule) {
  ThreadLocaleScope locale(0x0409);
  const HCURSOR cursor = loadModuleCursor(thisModule(), u"HandPoint");
  ASSERT_NE(cursor, nullptr);
  const std::vector<unsigned char> before = fileOf(cursor);
  TearDown();  // closes the language module
  EXPECT_EQ(fileOf(cursor), before);
}

INSTANTIATE_TEST_SUITE_P(LanguageModule, ModuleCursors, ::testing::Bool(),
                         [](const auto& instance) { return instance.param ? "With" : "Without"; });

TEST(CursorFiles, OnlyWellFormedCursorFilesMakeCursors) {
  const std::vector<unsigned char> good = testFile("cursor-en.cur");
  ASSERT_EQ(good.size(), 22u + 13u);
  EXPECT_NE(createCursorFromFile(good), nullptr);
  EXPECT_EQ(createCursorFromFile(good), createCursorFromFile(std::vector<unsigned char>(good)));
  auto with = [&](std::size_t at, unsigned char value) {
    std::vector<unsigned char> file = good;
    file[at] = value;
    return file;
  };
  const std::vector<unsigned char> bad[] = {
      {},
      {good.begin(), good.begin() + 5},   // a short header
      {good.begin(), good.begin() + 21},  // a short directory
      {good.begin(), good.end() - 1},     // the image ends outside the file
      with(0, 1),                         // reserved is not 0
      with(2, 1),                         // an icon
      with(4, 0),                         // no image
      with(4, 2),                         // a second entry that is not there
      with(14, 0),                        // an image of no bytes
      with(18, 21),                       // an image inside the directory
      with(21, 0x80),                     // an offset far outside
  };
  for (const auto& file : bad) EXPECT_EQ(createCursorFromFile(file), nullptr) << file.size();
  EXPECT_TRUE(inqCursorFile(loadSystemCursor(IDC_WAIT)).empty());
  EXPECT_TRUE(inqCursorFile(nullptr).empty());
}

}  // namespace
}  // namespace ORXBASE_NAMESPACE
