// text_edit_cases.h - what the tests of the slide text edits share: change
// states, a case table of edits, and the detail of an invalid-input refusal.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "error.h"
#include "text/slide_xml_edit.h"

namespace velmora::text::testing_support {

template <class T>
Change<T> set(T value) {
  return std::optional<T>(std::move(value));
}
template <class T>
Change<T> cleared() {
  return std::optional<T>();
}

using Edit = std::function<SlideXmlEdit(std::string_view xml)>;

/// An edit applied to a fragment wrapped into a slide by the test, with the
/// fragment and count expected after it.
struct EditCase {
  std::string name;
  std::string before;
  Edit edit;
  std::string after;
  uint64_t count;
};

inline void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }
inline std::string case_name(const testing::TestParamInfo<EditCase>& param) { return param.param.name; }

/// Runs `call` and returns the detail of the invalid-input error it throws
/// ("accepted" when it throws none; another kind fails the test).
inline std::string refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const VelmoraError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::InvalidInput) << error.what();
    return error.detail();
  }
  return "accepted";
}

/// Runs `call` and checks that it fails with the reader's "xml error: ...".
inline void expect_xml_error(const std::function<void()>& call) {
  try {
    call();
    ADD_FAILURE() << "accepted";
  } catch (const VelmoraError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::Xml);
    EXPECT_TRUE(std::string(error.what()).starts_with("xml error: ")) << error.what();
  }
}

}  // namespace velmora::text::testing_support
