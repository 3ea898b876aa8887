# Written by scripts/gen-unity-groups: the engine's units of the unity build.
# A source not named here compiles alone; run the script again after adding one.
set_source_files_properties(
  src/builtins/abstract_ops.cpp
  src/builtins/array/array.cpp
  src/builtins/array/array_iterator.cpp
  src/builtins/array/array_shared.cpp
  src/builtins/bigint/arithmetic.cpp
  src/builtins/bigint/bigint.cpp
  src/builtins/bigint/bigint_prototype.cpp
  src/builtins/bigint/magnitude.cpp
  PROPERTIES UNITY_GROUP engine_00)
set_source_files_properties(
  src/builtins/bigint/radix.cpp
  src/builtins/boolean/boolean_prototype.cpp
  src/builtins/collections/collections.cpp
  src/builtins/collections/keyed_table.cpp
  src/builtins/collections/map.cpp
  src/builtins/collections/map_iterator.cpp
  src/builtins/collections/map_prototype.cpp
  src/builtins/collections/set.cpp
  PROPERTIES UNITY_GROUP engine_01)
set_source_files_properties(
  src/builtins/collections/set_iterator.cpp
  src/builtins/collections/set_methods.cpp
  src/builtins/collections/weak_map.cpp
  src/builtins/collections/weak_map_prototype.cpp
  src/builtins/collections/weak_set.cpp
  src/builtins/collections/weak_set_prototype.cpp
  src/builtins/console/console.cpp
  src/builtins/date/date.cpp
  PROPERTIES UNITY_GROUP engine_02)
set_source_files_properties(
  src/builtins/collections/set_prototype.cpp
  src/builtins/date/date_prototype.cpp
  src/builtins/disposable_stack/disposable_stack.cpp
  src/builtins/error/error.cpp
  src/builtins/error/error_prototype.cpp
  src/builtins/function/function_prototype.cpp
  src/builtins/iterator/async_from_sync_iterator.cpp
  src/builtins/iterator/iterator.cpp
  PROPERTIES UNITY_GROUP engine_03)
set_source_files_properties(
  src/builtins/date/date_text.cpp
  src/builtins/iterator/iterator_concat.cpp
  src/builtins/iterator/iterator_consuming.cpp
  src/builtins/iterator/iterator_helpers.cpp
  src/builtins/json/json.cpp
  src/builtins/json/json_stringify.cpp
  src/builtins/math/math.cpp
  src/builtins/native.cpp
  PROPERTIES UNITY_GROUP engine_04)
set_source_files_properties(
  src/builtins/date/date_time.cpp
  src/builtins/iterator/iterator_zip.cpp
  src/builtins/json/json_parse.cpp
  src/builtins/number/global_number_functions.cpp
  src/builtins/number/number.cpp
  src/builtins/number/number_prototype.cpp
  src/builtins/object/object.cpp
  src/builtins/promise/promise.cpp
  PROPERTIES UNITY_GROUP engine_05)
set_source_files_properties(
  src/builtins/object/object_prototype.cpp
  src/builtins/promise/promise_combinators.cpp
  src/builtins/promise/promise_prototype.cpp
  src/builtins/promise/promise_statics.cpp
  src/builtins/proxy/proxy.cpp
  src/builtins/realm.cpp
  src/builtins/reflect/reflect.cpp
  src/builtins/regexp/compile.cpp
  PROPERTIES UNITY_GROUP engine_06)
set_source_files_properties(
  src/builtins/regexp/matcher.cpp
  src/builtins/regexp/parser.cpp
  src/builtins/regexp/range_set.cpp
  src/builtins/regexp/regexp.cpp
  src/builtins/regexp/regexp_object.cpp
  src/builtins/regexp/regexp_symbols.cpp
  src/builtins/string/string.cpp
  src/builtins/string/string_iterator.cpp
  PROPERTIES UNITY_GROUP engine_07)
set_source_files_properties(
  src/builtins/string/string_prototype.cpp
  src/builtins/symbol/symbol.cpp
  src/builtins/symbol/symbol_prototype.cpp
  src/builtins/temporal/checks.cpp
  src/builtins/temporal/conversions.cpp
  src/builtins/temporal/duration.cpp
  src/builtins/temporal/duration_builtins.cpp
  src/builtins/temporal/format.cpp
  PROPERTIES UNITY_GROUP engine_08)
set_source_files_properties(
  src/builtins/temporal/grammar.cpp
  src/builtins/temporal/install.cpp
  src/builtins/temporal/instant_builtins.cpp
  src/builtins/temporal/now_builtins.cpp
  src/builtins/temporal/options.cpp
  src/builtins/temporal/values.cpp
  src/builtins/typed_array/array_buffer.cpp
  src/builtins/typed_array/array_buffer_prototype.cpp
  PROPERTIES UNITY_GROUP engine_09)
set_source_files_properties(
  src/builtins/temporal/iso_calendar.cpp
  src/builtins/temporal/plain_date_builtins.cpp
  src/builtins/typed_array/binary_data.cpp
  src/builtins/typed_array/data_view.cpp
  src/builtins/typed_array/data_view_prototype.cpp
  src/builtins/typed_array/typed_array.cpp
  src/builtins/uri/uri.cpp
  src/front/ast.cpp
  PROPERTIES UNITY_GROUP engine_10)
set_source_files_properties(
  src/builtins/temporal/plain_date_time_builtins.cpp
  src/builtins/typed_array/typed_array_prototype.cpp
  src/front/early_errors.cpp
  src/front/lexer.cpp
  src/front/lexer_token.cpp
  src/front/parser_expr.cpp
  src/front/prepass.cpp
  src/front/resolver.cpp
  PROPERTIES UNITY_GROUP engine_11)
set_source_files_properties(
  src/builtins/temporal/plain_month_day_builtins.cpp
  src/builtins/typed_array/typed_array_writing.cpp
  src/front/unicode_case_tables.cpp
  src/front/unicode_property_tables.cpp
  src/front/unicode_tables.cpp
  src/interp/arguments.cpp
  src/interp/async_generator.cpp
  src/interp/class.cpp
  PROPERTIES UNITY_GROUP engine_12)
set_source_files_properties(
  src/builtins/temporal/plain_time_builtins.cpp
  src/interp/construct.cpp
  src/interp/destructuring.cpp
  src/interp/engine.cpp
  src/interp/env.cpp
  src/interp/eval_expr.cpp
  src/interp/eval_ops.cpp
  src/interp/eval_stmt.cpp
  PROPERTIES UNITY_GROUP engine_13)
set_source_files_properties(
  src/builtins/temporal/plain_year_month_builtins.cpp
  src/interp/for_in_of.cpp
  src/interp/function.cpp
  src/interp/generator_async.cpp
  src/interp/generator_loops.cpp
  src/interp/generator_rewrite_patterns.cpp
  src/interp/generator_rewrite_steps.cpp
  src/interp/generator_step.cpp
  PROPERTIES UNITY_GROUP engine_14)
set_source_files_properties(
  src/builtins/temporal/zoned_date_time_builtins.cpp
  src/interp/generator_try.cpp
  src/interp/generator_yield_star.cpp
  src/interp/generator_yields.cpp
  src/interp/interp.cpp
  src/interp/iterator.cpp
  src/interp/using.cpp
  src/runtime/element_codec.cpp
  PROPERTIES UNITY_GROUP engine_15)
set_source_files_properties(
  src/runtime/heap.cpp
  src/runtime/heap_array.cpp
  src/runtime/interner.cpp
  src/runtime/object_core.cpp
  src/runtime/object_define.cpp
  src/runtime/object_get.cpp
  src/runtime/object_has.cpp
  src/runtime/object_keys.cpp
  PROPERTIES UNITY_GROUP engine_16)
set_source_files_properties(
  src/runtime/object_proto.cpp
  src/runtime/object_set.cpp
  src/runtime/property_descriptor.cpp
  src/runtime/proxy.cpp
  src/runtime/stack_worker.cpp
  src/runtime/string.cpp
  src/runtime/value.cpp
  src/runtime/value_completion.cpp
  PROPERTIES UNITY_GROUP engine_17)
set_source_files_properties(
  src/runtime/value_convert.cpp
  src/runtime/value_number.cpp
  PROPERTIES UNITY_GROUP engine_18)
