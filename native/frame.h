// frame.h - the call frame shared by every module function: one table row per
// function, argument binding and conversion, JSON-text arguments, results and
// the mapping of core failures to Python exceptions.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "batch/edit_operation.h"
#include "json/arguments.h"
#include "json/pretty_writer.h"

namespace velmora::native {

/// A converted argument. Which alternative a parameter gets is decided by its
/// name (see param_kind in frame.cpp).
using Value = std::variant<std::monostate, std::string, uint64_t, int64_t, std::optional<uint64_t>,
                           std::optional<std::string>, std::vector<uint64_t>, std::vector<std::string>,
                           std::optional<std::vector<std::string>>, json::JsonArgument, batch::EditOperations,
                           nlohmann::json>;

/// The converted arguments of one call, in parameter order.
class Args {
 public:
  explicit Args(std::vector<Value> values) : values_(std::move(values)) {}

  const std::string& text(size_t i) const { return std::get<std::string>(values_[i]); }
  uint64_t u64(size_t i) const { return std::get<uint64_t>(values_[i]); }
  int64_t i64(size_t i) const { return std::get<int64_t>(values_[i]); }
  const std::optional<uint64_t>& opt_u64(size_t i) const { return std::get<std::optional<uint64_t>>(values_[i]); }
  const std::optional<std::string>& opt_text(size_t i) const {
    return std::get<std::optional<std::string>>(values_[i]);
  }
  const std::vector<uint64_t>& u64_list(size_t i) const { return std::get<std::vector<uint64_t>>(values_[i]); }
  const std::vector<std::string>& text_list(size_t i) const {
    return std::get<std::vector<std::string>>(values_[i]);
  }
  const std::optional<std::vector<std::string>>& opt_text_list(size_t i) const {
    return std::get<std::optional<std::vector<std::string>>>(values_[i]);
  }
  /// A parameter whose name ends in "_data": any Python value made of dicts,
  /// lists, str, int, float, bool and None, as a JSON value.
  const nlohmann::json& data(size_t i) const { return std::get<nlohmann::json>(values_[i]); }
  /// A JSON-text argument ("..._json") read into its shape; an edit batch
  /// is read by the batch's own reader.
  template <class Shape>
  const Shape& parsed(size_t i) const {
    if constexpr (std::is_same_v<Shape, batch::EditOperations>) {
      return std::get<batch::EditOperations>(values_[i]);
    } else {
      return std::get<Shape>(std::get<json::JsonArgument>(values_[i]));
    }
  }

 private:
  std::vector<Value> values_;
};

/// What a core operation hands back to the frame: JSON text, the bytes of a
/// package, or a record that `build` turns into Python objects once the
/// interpreter lock is back (see object_result in objects.h).
struct Outcome {
  std::string data;
  bool is_bytes = false;
  std::shared_ptr<const void> record;
  PyObject* (*build)(const void* record) = nullptr;
};

/// Thrown once a Python exception is set (the interpreter lock held), for the
/// frame to return it as the call's exception.
struct PythonErrorSet {};

/// Runs `work` with the interpreter lock taken back, from inside a core operation
/// that runs without it (FunctionRow::run), on the call's own thread, then
/// releases the lock again, whether `work` returns or throws. For an operation
/// that builds Python objects of its results as they come (the engine's
/// summary), while other threads of its own go on without the lock.
void with_interpreter(const std::function<void()>& work);

/// Serialises a result record with its write_json overload.
template <class Record>
Outcome json_result(const Record& record) {
  json::PrettyWriter out;
  write_json(out, record);
  return {out.take(), false};
}

/// One module function: its name, its parameters as they appear in the text
/// signature, and the core operation it runs.
struct FunctionRow {
  const char* name;
  const char* params;                // "input, output, slide_index"; "" for none
  Outcome (*run)(const Args& args);  // runs without the interpreter lock
  const char* doc = nullptr;         // documentation after the signature, if any
};

/// The module a row belongs to. It decides how the call reads the text of XML
/// parts: velmora_native's catalogue reads UTF-8 alone, the engine of the
/// velmora package also reads UTF-16 parts (package::PartTextReading).
enum class Module { Native, Engine };

/// Runs one call of `row`: bind and convert the arguments (interpreter lock
/// held), parse the JSON arguments and run the core operation (lock released:
/// other Python threads run meanwhile, and calls from several threads run in
/// parallel) with the part reading of `module`, then, with the lock back,
/// return the result or set the Python exception. `run` must touch no Python
/// object.
PyObject* call_function(const FunctionRow& row, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                        Module module = Module::Native);

/// The method definition of a row, with its documentation text built once.
PyMethodDef method_def(const FunctionRow& row, PyCFunction entry);

/// One entry point per row: CPython gives a module function no data of its
/// own, so each row gets a trampoline that knows its index.
template <const FunctionRow* Rows, size_t I, Module M = Module::Native>
PyObject* trampoline(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_function(Rows[I], args, nargs, kwnames, M);
}

/// The NULL-terminated method table of a registration group of module `M`, in row order.
template <const FunctionRow* Rows, size_t N, Module M = Module::Native>
PyMethodDef* method_table() {
  static std::vector<PyMethodDef> table = []<size_t... I>(std::index_sequence<I...>) {
    std::vector<PyMethodDef> defs{method_def(Rows[I], reinterpret_cast<PyCFunction>(
                                                          reinterpret_cast<void (*)()>(&trampoline<Rows, I, M>)))...};
    defs.push_back({nullptr, nullptr, 0, nullptr});
    return defs;
  }(std::make_index_sequence<N>{});
  return table.data();
}

/// The registration groups, each adding its functions to the module in row order.
int add_native_core(PyObject* module);
int add_native_media(PyObject* module);
int add_native_shapes(PyObject* module);
int add_native_text_boxes(PyObject* module);
int add_module_functions(PyObject* module);

}  // namespace velmora::native
