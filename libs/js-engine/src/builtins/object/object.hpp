// The Object constructor, its statics and the Object.prototype methods.
#pragma once

#include <string_view>

#include "js/interp.hpp"

namespace js {

// Keeps the error texts of the Object built-ins in one place and declares the calls that put those
// built-ins into a realm. Texts containing {} need a value filled in before they are thrown, while
// the others are complete as they stand. The installers work on an Interp whose intrinsics already
// exist. The toString intrinsic is declared separately, so that engine code can reach it without a
// property lookup.
inline constexpr std::string_view kObjectNullish = "Object.{} called on null or undefined";
inline constexpr std::string_view kObjectCreateProto = "Object.create proto must be an object or null";
inline constexpr std::string_view kGroupByCallback = "Object.groupBy callbackfn is not a function";
inline constexpr std::string_view kDefineNonObject = "Object.defineProperty called on non-object";
inline constexpr std::string_view kDefineProxyRejected = "Object.defineProperty on proxy was rejected by the trap";
inline constexpr std::string_view kTypedArrayDefine = "cannot define a TypedArray integer-indexed property";
inline constexpr std::string_view kGetPrototypeNullish = "Object.getPrototypeOf called on null or undefined";
inline constexpr std::string_view kSetPrototypeNullish = "Object.setPrototypeOf called on null or undefined";
inline constexpr std::string_view kPrototypeKind = "Object prototype may only be an Object or null";
inline constexpr std::string_view kSetPrototypeProxyRejected = "Object.setPrototypeOf on proxy was rejected by the trap";
inline constexpr std::string_view kCyclicProto = "Cyclic __proto__ value not allowed";
inline constexpr std::string_view kPreventExtensionsRejected = "'preventExtensions' on proxy: trap returned falsish";
inline constexpr std::string_view kFreezeViewWithElements = "Cannot freeze array buffer views with elements";
inline constexpr std::string_view kNotEntryObject = "Iterator value {} is not an entry object";
inline constexpr std::string_view kNotIterable = "{} is not iterable";
inline constexpr std::string_view kProtoSetterNullish = "Object.prototype.__proto__ setter called on null or undefined";
// Names two causes at once because the internal set-prototype operation reports a refusal as a
// bare false, which does not tell the setter which of them applied.
inline constexpr std::string_view kProtoSetterRefused = "cyclic __proto__ value, or a non-extensible object";
inline constexpr std::string_view kToLocaleStringNotFunction = "toLocaleString: 'toString' is not a function";
inline constexpr std::string_view kGetterNotFunction = "Object.prototype.__defineGetter__: Expecting function";
inline constexpr std::string_view kSetterNotFunction = "Object.prototype.__defineSetter__: Expecting function";
inline constexpr std::string_view kLegacyAccessorRefused = "cannot define accessor property";

// Gives the realm's Object constructor its native and installs its statics
// and the Object.prototype methods.
void install_object_builtins(Interp& interp);
// Adds the remaining prototype methods and the __proto__ accessor to the existing
// %Object.prototype%. That intrinsic is dereferenced without a test, so it has to be created
// before this call.
void install_object_prototype(Interp& interp);

// %Object.prototype.toString%, the intrinsic itself: Array.prototype.toString
// falls back to it even when script has replaced or deleted the property.
Completion object_prototype_to_string(Interp& interp, const JsValue& value);

}  // namespace js
