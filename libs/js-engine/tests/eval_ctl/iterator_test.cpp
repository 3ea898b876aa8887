// The iterator operations as natives see them: result objects, closing
// completions and the vector adapters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/iterator.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"

namespace js {
namespace {

// Drives the engine's iterator helpers straight from C++, without running a script. The index and
// string adapters need no engine state, while each of the other tests builds its own interpreter,
// allocates on its heap and passes that interpreter to the helper it checks. Failures come back as
// a result tested like a boolean, so a test asserts on that before it reads the error.
TEST(IteratorAdapters, IndexKeysAndValues) {
  EXPECT_TRUE(index_keys_in_range(0, 0).empty());
  EXPECT_TRUE(index_keys_in_range(5, 3).empty());
  // The end is exclusive, so 8 to 11 gives three keys. Crossing into two digits shows that the
  // order is numeric and not that of sorted strings.
  EXPECT_EQ(index_keys_in_range(8, 11), (std::vector<std::string>{"8", "9", "10"}));
  std::vector<JsValue> v = key_strings_to_values({"a", "b"});
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[1].as_string().view(), "b");
}

TEST(IteratorOperations, ResultObjectsHaveValueThenDone) {
  Interp interp = new_interpreter();
  JsValue r = *create_iter_result(interp, JsValue::number(7), false);
  ASSERT_TRUE(r.is_object());
  std::vector<std::string> keys = own_keys_with_symbols(interp.heap, r.as_object());
  EXPECT_EQ(keys, (std::vector<std::string>{"value", "done"}));
  // An absent option stands for an exhausted iterator: done is true and value is still an own
  // property, holding undefined.
  JsValue end = *iter_result_from_option(interp, std::nullopt);
  EXPECT_TRUE(get_own_data_value(interp.heap, end.as_object(), "done")->as_bool());
  EXPECT_TRUE(get_own_data_value(interp.heap, end.as_object(), "value")->is_undefined());
}

TEST(IteratorOperations, CloseKeepsAbortsAndThrows) {
  Interp interp = new_interpreter();
  // An iterator whose "return" would throw: it is never read for an abort.
  ObjId it = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]);
  // The number 1 makes "return" present but not callable, so one object serves all three closes
  // and only the completion passed in decides which error comes out.
  define_str_property(interp.heap, it, "return", Property::data(JsValue::number(1), true, true, true));
  JsValue iter = JsValue::object(it);
  Result<void> abort = iterator_close(interp, iter, abort_completion("stop"));
  ASSERT_FALSE(abort);
  EXPECT_TRUE(abort.error().is_fatal());
  // A thrown completion wins over a "return" that is not callable.
  Result<void> thrown = iterator_close(interp, iter, throw_value(JsValue::number(5)));
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().debug_text(), EngineError{EngineError::Thrown{JsValue::number(5)}}.debug_text());
  // After a normal completion the bad "return" is the error.
  Result<void> normal = iterator_close(interp, iter, {});
  ASSERT_FALSE(normal);
  ASSERT_NE(normal.error().native(), nullptr);
  EXPECT_EQ(normal.error().native()->message, "iterator.return is not a function");
}

TEST(IteratorOperations, IterableToListOfAStringAndAnArray) {
  Interp interp = new_interpreter();
  std::vector<JsValue> out;
  // The literal is split before "b" because a hex escape takes every hex digit that follows, and b
  // is one. Strings iterate by code point, so the four UTF-8 bytes arrive as a single item and the
  // list has three.
  ASSERT_TRUE(iterable_to_list(interp, JsValue::string(std::string_view("a\xF0\x9F\x98\x80" "b")), out));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].as_string().view(), "\xF0\x9F\x98\x80");
  // The empty value is a hole in the array. Iteration does not skip it: it yields undefined and
  // keeps its place, so the length stays 3.
  ObjId arr = create_array_from_values(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype],
                                       {JsValue::number(1), JsValue::empty(), JsValue::number(3)});
  out.clear();
  ASSERT_TRUE(iterable_to_list(interp, JsValue::object(arr), out));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(out[1].is_undefined());
  EXPECT_FALSE(iterable_to_list(interp, JsValue::number(1), out));
}

}  // namespace
}  // namespace js
