// objects.h - results built as Python objects directly: str, int, bool, None,
// list and dict, from the same member declarations the JSON writer follows
// (json/record.h). The builders run with the interpreter lock held.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "frame.h"
#include "json/record.h"

namespace velmora::native {

/// Builds the Python object of a value of type T; returns a new reference,
/// or nullptr with a Python exception set. Specialise it for a record whose
/// shape the member list cannot describe.
template <class T>
struct ObjectBuilder;

template <>
struct ObjectBuilder<std::string> {
  static PyObject* build(const std::string& text) {
    // Text read from a package is UTF-8 already; a stray byte becomes U+FFFD
    // rather than failing the whole result.
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  }
};
template <>
struct ObjectBuilder<std::string_view> {
  static PyObject* build(std::string_view text) {
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  }
};
template <>
struct ObjectBuilder<bool> {
  static PyObject* build(bool flag) { return PyBool_FromLong(flag ? 1 : 0); }
};
template <>
struct ObjectBuilder<uint64_t> {
  static PyObject* build(uint64_t number) { return PyLong_FromUnsignedLongLong(number); }
};
template <>
struct ObjectBuilder<int64_t> {
  static PyObject* build(int64_t number) { return PyLong_FromLongLong(number); }
};
template <>
struct ObjectBuilder<uint32_t> {
  static PyObject* build(uint32_t number) { return PyLong_FromUnsignedLong(number); }
};
template <>
struct ObjectBuilder<int32_t> {
  static PyObject* build(int32_t number) { return PyLong_FromLong(number); }
};
template <>
struct ObjectBuilder<double> {
  static PyObject* build(double number) { return PyFloat_FromDouble(number); }
};

template <class T>
PyObject* build_object(const T& value) {
  return ObjectBuilder<std::remove_cvref_t<T>>::build(value);
}

template <class T>
struct ObjectBuilder<std::optional<T>> {
  static PyObject* build(const std::optional<T>& maybe) {
    if (!maybe) Py_RETURN_NONE;
    return build_object(*maybe);
  }
};

template <class T>
struct ObjectBuilder<std::vector<T>> {
  static PyObject* build(const std::vector<T>& list) {
    PyObject* out = PyList_New(static_cast<Py_ssize_t>(list.size()));
    if (out == nullptr) return nullptr;
    for (size_t i = 0; i < list.size(); ++i) {
      PyObject* element = build_object(list[i]);
      if (element == nullptr) {
        Py_DECREF(out);
        return nullptr;
      }
      PyList_SET_ITEM(out, static_cast<Py_ssize_t>(i), element);
    }
    return out;
  }
};

/// The interned member names of a described record, made once per process.
template <json::DescribedRecord T>
const auto& record_keys() {
  static const auto keys = [] {
    constexpr auto fields = json::fields_of<T>();
    std::array<PyObject*, std::tuple_size_v<decltype(fields)>> made{};
    size_t i = 0;
    std::apply(
        [&](const auto&... field) {
          ((made[i++] = PyUnicode_InternFromString(std::string(field.name).c_str())), ...);
        },
        fields);
    return made;
  }();
  return keys;
}

/// Sets each member of `record` on the dict `out`, in declaration order.
/// Returns false with a Python exception set on failure.
template <json::DescribedRecord T>
bool set_record_members(PyObject* out, const T& record) {
  const auto& keys = record_keys<T>();
  bool ok = true;
  size_t i = 0;
  std::apply(
      [&](const auto&... field) {
        ((ok = ok && [&] {
           PyObject* key = keys[i++];
           if (key == nullptr) return false;
           PyObject* value = build_object(field.get(record));
           if (value == nullptr) return false;
           const int status = PyDict_SetItem(out, key, value);
           Py_DECREF(value);
           return status == 0;
         }()),
         ...);
      },
      json::fields_of<T>());
  return ok;
}

template <json::DescribedRecord T>
struct ObjectBuilder<T> {
  static PyObject* build(const T& record) {
    PyObject* out = PyDict_New();
    if (out == nullptr) return nullptr;
    if (!set_record_members(out, record)) {
      Py_DECREF(out);
      return nullptr;
    }
    return out;
  }
};

/// The outcome of an operation whose result the frame hands to Python as
/// objects: the record is kept until the interpreter lock is back.
template <class Record>
Outcome object_result(Record record) {
  Outcome outcome;
  outcome.record = std::make_shared<const Record>(std::move(record));
  outcome.build = [](const void* kept) { return build_object(*static_cast<const Record*>(kept)); };
  return outcome;
}

}  // namespace velmora::native
