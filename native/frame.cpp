// frame.cpp - binding, conversion, JSON arguments, results and errors for
// every module function.
#include "frame.h"

#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "batch/edits_json.h"
#include "error.h"
#include "package/package.h"
#include "text/xml_chars.h"
#include "work_sharing.h"
#include "zip/deflate.h"

namespace velmora::native {

namespace {

// ---------------------------------------------------------------------------
// Parameter kinds. Every parameter name has one kind across all functions,
// with the exceptions handled in param_kind.

enum class ParamKind { Path, Text, U64, I64, OptU64, OptText, U64List, TextList, OptTextList, Bytes, Json, Data };

bool name_in(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

ParamKind param_kind(std::string_view function, std::string_view param) {
  if (name_in(param, {"input", "output", "path"})) return ParamKind::Path;
  if (function.find("freeform_shape") != std::string_view::npos &&
      name_in(param, {"x_emu", "y_emu", "cx_emu", "cy_emu", "path_w", "path_h"})) {
    return ParamKind::I64;
  }
  if (name_in(function, {"add_slide_connected_connector_json", "add_slide_connected_group_connector_json"}) &&
      name_in(param, {"begin_shape_id", "begin_cxn_pt_idx", "end_shape_id", "end_cxn_pt_idx"})) {
    return ParamKind::OptU64;
  }
  if (param == "text") {
    return function == "add_slide_auto_shape_with_options_json" ? ParamKind::OptText : ParamKind::Text;
  }
  if (name_in(param, {"icon_path", "placeholder_type", "placeholder_orient", "placeholder_size",
                      "placeholder_idx"})) {
    return ParamKind::OptText;
  }
  if (param == "child_indices") return ParamKind::U64List;
  if (param == "target_slide_parts") return ParamKind::TextList;
  if (param == "ordered_survivor_parts") return ParamKind::OptTextList;
  if (param == "xlsx") return ParamKind::Bytes;
  if (param.ends_with("_json")) return ParamKind::Json;
  if (param.ends_with("_data")) return ParamKind::Data;
  if (name_in(param, {"preset_geometry", "begin_preset_geometry", "end_preset_geometry",
                      "connector_preset_geometry", "search", "replacement", "relationship_id", "image_path",
                      "movie_path", "poster_frame_path", "mime_type", "object_path", "prog_id",
                      "target_slide_part", "source_slide_part", "sheet_name"})) {
    return ParamKind::Text;
  }
  // Indices, counts, ids and EMU lengths.
  return ParamKind::U64;
}

// ---------------------------------------------------------------------------
// Owned references.

class Ref {
 public:
  explicit Ref(PyObject* object) : object_(object) {}
  ~Ref() { Py_XDECREF(object_); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  PyObject* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  PyObject* object_;
};

// Thrown where no Python exception may be set yet (the lock released): reported
// as RuntimeError with the whole message, NULs included.
struct RefusedArgument {
  std::string message;
};

[[noreturn]] void type_error(const FunctionRow& row, std::string_view param, const char* expected, PyObject* got) {
  const std::string message = std::string(row.name) + "() argument '" + std::string(param) + "' must be " +
                              expected + ", not " + Py_TYPE(got)->tp_name;
  PyErr_SetString(PyExc_TypeError, message.c_str());
  throw PythonErrorSet{};
}

// A Python str of `text`, bytes that are not UTF-8 replaced; None when absent.
PyObject* optional_str(const std::optional<std::string>& text) {
  if (!text) Py_RETURN_NONE;
  return PyUnicode_DecodeUTF8(text->data(), static_cast<Py_ssize_t>(text->size()), "replace");
}

// The `kind` attribute of a raised core failure.
const char* kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Io: return "io";
    case ErrorKind::Zip: return "zip";
    case ErrorKind::Xml: return "xml";
    case ErrorKind::XmlTextDecode: return "xml_text_decode";
    case ErrorKind::InvalidInput: return "invalid_input";
  }
  return "io";
}

// What a failure was about, as a note under the message: "while processing
// {part} of {path}", "while processing {path}", "while processing part {part}".
std::optional<std::string> context_note(const std::optional<std::string>& path,
                                        const std::optional<std::string>& part) {
  if (part && path) return "while processing " + *part + " of " + *path;
  if (path) return "while processing " + *path;
  if (part) return "while processing part " + *part;
  return std::nullopt;
}

// Context of a failure, beside its text.
struct Context {
  std::optional<ErrorKind> kind;
  std::optional<std::string> path;
  std::optional<std::string> part;
};

// Raises RuntimeError with the whole of `message`: a NUL inside it does not
// end it, and bytes that are not UTF-8 are replaced rather than turning the
// failure into a decoding error. The exception carries `kind` (the core
// failure's kind, None for failures outside the core such as a JSON argument
// that does not parse), `path` and `part` (None when unknown), and a note
// (PEP 678 `__notes__`) saying what it was about when anything is known.
void set_runtime_error(std::string_view message, const Context& context = {}) {
  Ref text(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (!text) return;
  Ref exception(PyObject_CallOneArg(PyExc_RuntimeError, text.get()));
  if (!exception) return;
  Ref kind(context.kind ? PyUnicode_FromString(kind_name(*context.kind)) : optional_str(std::nullopt));
  Ref path(optional_str(context.path));
  Ref part(optional_str(context.part));
  if (!kind || !path || !part) return;
  if (PyObject_SetAttrString(exception.get(), "kind", kind.get()) != 0 ||
      PyObject_SetAttrString(exception.get(), "path", path.get()) != 0 ||
      PyObject_SetAttrString(exception.get(), "part", part.get()) != 0) {
    return;
  }
  if (const std::optional<std::string> note = context_note(context.path, context.part)) {
    Ref note_text(optional_str(note));
    Ref notes(PyList_New(0));
    if (!note_text || !notes || PyList_Append(notes.get(), note_text.get()) != 0 ||
        PyObject_SetAttrString(exception.get(), "__notes__", notes.get()) != 0) {
      return;
    }
  }
  PyErr_SetObject(PyExc_RuntimeError, exception.get());
}

// The context of a core failure. A part always belongs to a package, and the
// only package a call opens from a file is its input: when the core named the
// part but not the file, the file is the call's input.
Context context_of(const VelmoraError& error, const std::optional<std::string>& input) {
  Context context{error.kind(), error.path(), error.part()};
  if (context.part && !context.path) context.path = input;
  return context;
}

// A str holding a lone surrogate has no UTF-8 form: it is refused as invalid
// input naming the first such code point, like any other character that XML
// cannot carry, rather than surfacing as a UnicodeEncodeError.
std::string utf8_of(PyObject* text, std::string_view param) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data != nullptr) return std::string(data, static_cast<size_t>(size));
  if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw PythonErrorSet{};
  PyErr_Clear();
  Py_UCS4 surrogate = 0xD800;
  for (Py_ssize_t i = 0, n = PyUnicode_GET_LENGTH(text); i < n; ++i) {
    const Py_UCS4 c = PyUnicode_READ_CHAR(text, i);
    if (c >= 0xD800 && c <= 0xDFFF) {
      surrogate = c;
      break;
    }
  }
  throw_invalid_input(std::string(param) + " holds a lone surrogate " + text::code_point_name(surrogate) +
                      ", a character XML cannot carry");
}

// Parameters whose text becomes DrawingML text: every character must be one
// XML can carry; U+000B becomes a line break.
bool is_drawingml_text(std::string_view param) { return param == "text" || param == "replacement"; }

// Parameters written as attribute values: the same characters, and no U+000B.
bool is_attribute_text(std::string_view param) {
  return name_in(param, {"placeholder_type", "placeholder_orient", "placeholder_size", "placeholder_idx", "prog_id",
                         "mime_type"});
}

// Paths are reported back in the JSON results, which hold UTF-8 only, so a
// path that has no UTF-8 form (lone surrogates from os.fsdecode of a name
// that is not UTF-8) is refused here, before any file is touched.
std::string path_of(PyObject* text) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) {
    PyErr_Clear();
    set_runtime_error("path contains invalid UTF-8 characters");
    throw PythonErrorSet{};
  }
  return std::string(data, static_cast<size_t>(size));
}

uint64_t to_u64(const FunctionRow& row, std::string_view param, PyObject* value) {
  if (!PyIndex_Check(value)) type_error(row, param, "int", value);
  Ref number(PyNumber_Index(value));
  if (!number) throw PythonErrorSet{};
  const unsigned long long result = PyLong_AsUnsignedLongLong(number.get());
  if (result == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw PythonErrorSet{};
  return result;
}

int64_t to_i64(const FunctionRow& row, std::string_view param, PyObject* value) {
  if (!PyIndex_Check(value)) type_error(row, param, "int", value);
  Ref number(PyNumber_Index(value));
  if (!number) throw PythonErrorSet{};
  const long long result = PyLong_AsLongLong(number.get());
  if (result == -1 && PyErr_Occurred()) throw PythonErrorSet{};
  return result;
}

// A sequence other than str, converted element by element.
template <class Element, class Convert>
std::vector<Element> to_list(const FunctionRow& row, std::string_view param, PyObject* value, const char* expected,
                             Convert convert) {
  if (PyUnicode_Check(value) || !PySequence_Check(value)) type_error(row, param, expected, value);
  Ref items(PySequence_Fast(value, "not a sequence"));
  if (!items) throw PythonErrorSet{};
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
  std::vector<Element> out;
  out.reserve(static_cast<size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    out.push_back(convert(PySequence_Fast_GET_ITEM(items.get(), i)));
  }
  return out;
}

std::string to_text(const FunctionRow& row, std::string_view param, PyObject* value) {
  if (!PyUnicode_Check(value)) type_error(row, param, "str", value);
  std::string text = utf8_of(value, param);
  if (is_drawingml_text(param)) text::check_writable_text(text, param);
  if (is_attribute_text(param)) text::check_writable_text(text, param, false);
  return text;
}

// A Python value made of dicts (str keys), lists, tuples, str, int, float,
// bool and None as a JSON value, nested at most kMaxDataDepth deep.
constexpr int kMaxDataDepth = 64;

nlohmann::json to_data(const FunctionRow& row, std::string_view param, PyObject* value, int depth) {
  if (depth > kMaxDataDepth) throw_invalid_input(std::string(param) + " is nested too deeply");
  if (value == Py_None) return nullptr;
  if (PyBool_Check(value)) return value == Py_True;
  if (PyLong_Check(value)) {
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (number == -1 && PyErr_Occurred()) throw PythonErrorSet{};
    // A non-negative int is held unsigned, as a JSON reader holds "5": readers
    // of indices and ids take unsigned values.
    if (overflow == 0) return number >= 0 ? nlohmann::json(static_cast<uint64_t>(number)) : nlohmann::json(number);
    const unsigned long long big = PyLong_AsUnsignedLongLong(value);
    if (big == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw PythonErrorSet{};
    return static_cast<uint64_t>(big);
  }
  if (PyFloat_Check(value)) return PyFloat_AS_DOUBLE(value);
  if (PyUnicode_Check(value)) return utf8_of(value, param);
  if (PyDict_Check(value)) {
    nlohmann::json object = nlohmann::json::object();
    PyObject* key = nullptr;
    PyObject* item = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(value, &pos, &key, &item)) {
      if (!PyUnicode_Check(key)) type_error(row, param, "data with str keys", key);
      object[utf8_of(key, param)] = to_data(row, param, item, depth + 1);
    }
    return object;
  }
  if (PyList_Check(value) || PyTuple_Check(value)) {
    Ref items(PySequence_Fast(value, "not a sequence"));
    if (!items) throw PythonErrorSet{};
    nlohmann::json array = nlohmann::json::array();
    for (Py_ssize_t i = 0, n = PySequence_Fast_GET_SIZE(items.get()); i < n; ++i) {
      array.push_back(to_data(row, param, PySequence_Fast_GET_ITEM(items.get(), i), depth + 1));
    }
    return array;
  }
  type_error(row, param, "dict, list, str, int, float, bool or None", value);
}

Value convert(const FunctionRow& row, std::string_view param, PyObject* value) {
  switch (param_kind(row.name, param)) {
    case ParamKind::Path:
      if (!PyUnicode_Check(value)) type_error(row, param, "str", value);
      return path_of(value);
    case ParamKind::Text:
      return to_text(row, param, value);
    case ParamKind::U64:
      return to_u64(row, param, value);
    case ParamKind::I64:
      return to_i64(row, param, value);
    case ParamKind::OptU64:
      if (value == Py_None) return std::optional<uint64_t>();
      return std::optional<uint64_t>(to_u64(row, param, value));
    case ParamKind::OptText:
      if (value == Py_None) return std::optional<std::string>();
      if (!PyUnicode_Check(value)) type_error(row, param, "str or None", value);
      return std::optional<std::string>(to_text(row, param, value));
    case ParamKind::U64List:
      return to_list<uint64_t>(row, param, value, "a sequence of int",
                               [&](PyObject* item) { return to_u64(row, param, item); });
    case ParamKind::TextList:
      return to_list<std::string>(row, param, value, "a sequence of str",
                                  [&](PyObject* item) { return to_text(row, param, item); });
    case ParamKind::OptTextList:
      if (value == Py_None) return std::optional<std::vector<std::string>>();
      return std::optional<std::vector<std::string>>(to_list<std::string>(
          row, param, value, "a sequence of str or None", [&](PyObject* item) { return to_text(row, param, item); }));
    case ParamKind::Bytes:
      if (!PyBytes_Check(value)) type_error(row, param, "bytes", value);
      return std::string(PyBytes_AS_STRING(value), static_cast<size_t>(PyBytes_GET_SIZE(value)));
    case ParamKind::Json:
      return to_text(row, param, value);  // parsed after every argument is converted
    case ParamKind::Data:
      return to_data(row, param, value, 0);
  }
  return std::monostate{};
}

// ---------------------------------------------------------------------------
// Binding: positional or keyword, every parameter either way.

struct Signature {
  std::vector<std::string> params;
  size_t required = 0;  // leading parameters without a default
};

Signature parse_signature(const char* text) {
  Signature signature;
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    while (item.starts_with(' ')) item.remove_prefix(1);
    const size_t equals = item.find('=');
    signature.params.emplace_back(item.substr(0, equals));
    if (equals == std::string_view::npos) signature.required = signature.params.size();
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return signature;
}

const Signature& signature_of(const FunctionRow& row) {
  // Rows live for the whole process; their parsed signatures are kept beside them.
  // The lock guards the first call of a row against a call of another row from a
  // thread the interpreter lock does not hold back (free-threaded builds); a
  // deque never moves the signatures it already holds.
  static std::mutex guard;
  static std::deque<std::pair<const FunctionRow*, Signature>> cache;
  const std::lock_guard lock(guard);
  for (const auto& [cached_row, signature] : cache) {
    if (cached_row == &row) return signature;
  }
  return cache.emplace_back(&row, parse_signature(row.params)).second;
}

// Returns borrowed references, one per parameter; null for an omitted
// parameter with a default.
std::vector<PyObject*> bind(const FunctionRow& row, const Signature& signature, PyObject* const* args,
                            Py_ssize_t nargs, PyObject* kwnames) {
  const size_t count = signature.params.size();
  if (static_cast<size_t>(nargs) > count) {
    PyErr_Format(PyExc_TypeError, "%s() takes at most %zu argument%s (%zd given)", row.name, count,
                 count == 1 ? "" : "s", nargs);
    throw PythonErrorSet{};
  }
  std::vector<PyObject*> bound(count, nullptr);
  for (Py_ssize_t i = 0; i < nargs; ++i) bound[static_cast<size_t>(i)] = args[i];
  const Py_ssize_t nkw = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    Py_ssize_t key_size = 0;
    const char* key_text = PyUnicode_AsUTF8AndSize(key, &key_size);
    if (key_text == nullptr) throw PythonErrorSet{};
    const std::string_view key_view(key_text, static_cast<size_t>(key_size));
    size_t slot = count;
    for (size_t p = 0; p < count; ++p) {
      if (signature.params[p] == key_view) slot = p;
    }
    if (slot == count) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", row.name, key);
      throw PythonErrorSet{};
    }
    if (bound[slot] != nullptr) {
      PyErr_Format(PyExc_TypeError, "argument for %s() given by name ('%U') and position (%zu)", row.name, key,
                   slot + 1);
      throw PythonErrorSet{};
    }
    bound[slot] = args[nargs + k];
  }
  for (size_t p = 0; p < signature.required; ++p) {
    if (bound[p] == nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %zu)", row.name,
                   signature.params[p].c_str(), p + 1);
      throw PythonErrorSet{};
    }
  }
  return bound;
}

// Cell kinds of the workbook update: a number, a string, or clear.
bool is_workbook_cell_kind(std::string_view kind) { return kind == "n" || kind == "s" || kind == "e"; }

// Strings of JSON-text arguments that are written into slides: cell texts
// are DrawingML text (U+000B allowed), guide names and placeholder values
// are attribute values.
void check_writable_strings(std::string_view param, const json::JsonArgument& argument) {
  const std::string what = std::string("a string of ") + std::string(param);
  if (const auto* cells = std::get_if<json::CellTexts>(&argument)) {
    for (const auto& cell : *cells) text::check_writable_text(cell.text, what);
  } else if (const auto* guides = std::get_if<json::AdjustmentGuides>(&argument)) {
    for (const auto& guide : *guides) text::check_writable_text(guide.first, what, false);
  } else if (const auto* specs = std::get_if<json::PlaceholderShapeSpecs>(&argument)) {
    for (const auto& spec : *specs) {
      for (const auto* member : {&spec.placeholder_type, &spec.placeholder_orient, &spec.placeholder_size,
                                 &spec.placeholder_idx}) {
        if (*member) text::check_writable_text(**member, what, false);
      }
    }
  }
}

// Parses the JSON-text arguments in place. It touches no Python object: its
// failures are thrown (json::JsonArgumentError, RefusedArgument, VelmoraError)
// and reported as RuntimeError with their text by call_function.
void parse_json_arguments(const Signature& signature, std::vector<Value>& values) {
  for (size_t p = 0; p < values.size(); ++p) {
    const std::string& param = signature.params[p];
    if (!param.ends_with("_json")) continue;
    if (param == "edits_json") {  // the batch reader checks its own values
      values[p] = batch::parse_edit_operations(std::get<std::string>(values[p]));
      continue;
    }
    values[p] = json::parse_json_argument(param, std::get<std::string>(values[p]));
    check_writable_strings(param, std::get<json::JsonArgument>(values[p]));
    if (const auto* cells = std::get_if<json::WorkbookCellTriples>(&std::get<json::JsonArgument>(values[p]))) {
      for (const auto& cell : *cells) {
        if (!is_workbook_cell_kind(cell[1])) {
          throw RefusedArgument{"unsupported workbook cell kind: " + cell[1]};
        }
      }
    }
  }
}

// The thread state of the call this thread runs with the interpreter lock released
// (run_released), for with_interpreter; null outside such a call.
thread_local PyThreadState* released_call = nullptr;

// Parses the JSON arguments and runs the core operation with the interpreter
// lock released, so that other Python threads (and other calls) run meanwhile.
// Nothing in between touches a Python object or state shared between calls:
// the arguments are plain C++ values already, and a failure is caught here and
// thrown again once the lock is back, for call_function to map.
Outcome run_released(const FunctionRow& row, const Signature& signature, std::vector<Value> values, Module module) {
  std::optional<Outcome> outcome;
  std::exception_ptr failure;
  PyThreadState* const saved = PyEval_SaveThread();
  released_call = saved;
  try {
    const OperationRunning running;  // other threads' calls see this one take a core
    // The whole call runs on this thread: its parts are read as its module reads them.
    const package::PartTextReadingScope reading(module == Module::Engine ? package::PartTextReading::Utf16Decoded
                                                                         : package::PartTextReading::Utf8Only);
    // The engine's rewrites deflate what they change at the level chosen for it; velmora_native keeps level 6.
    const zip::DeflateLevelScope level(module == Module::Engine ? zip::changed_part_deflate_level
                                                                : zip::default_deflate_level);
    parse_json_arguments(signature, values);
    outcome.emplace(row.run(Args(std::move(values))));
  } catch (...) {
    failure = std::current_exception();
  }
  released_call = nullptr;
  PyEval_RestoreThread(saved);
  if (failure) std::rethrow_exception(failure);
  return std::move(*outcome);
}

PyObject* to_python(const Outcome& outcome) {
  if (outcome.build != nullptr) return outcome.build(outcome.record.get());
  if (outcome.is_bytes) {
    return PyBytes_FromStringAndSize(outcome.data.data(), static_cast<Py_ssize_t>(outcome.data.size()));
  }
  return PyUnicode_FromStringAndSize(outcome.data.data(), static_cast<Py_ssize_t>(outcome.data.size()));
}

}  // namespace

PyObject* call_function(const FunctionRow& row, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                        Module module) {
  std::optional<std::string> input;  // the package the call reads from a file, once converted
  try {
    const Signature& signature = signature_of(row);
    const std::vector<PyObject*> bound = bind(row, signature, args, nargs, kwnames);
    std::vector<Value> values;
    values.reserve(bound.size());
    for (size_t p = 0; p < bound.size(); ++p) {
      values.push_back(bound[p] == nullptr ? Value(std::monostate{}) : convert(row, signature.params[p], bound[p]));
    }
    for (size_t p = 0; p < values.size(); ++p) {
      // An omitted parameter with a default (None) reads as absent.
      if (std::holds_alternative<std::monostate>(values[p])) values[p] = convert(row, signature.params[p], Py_None);
      if (signature.params[p] == "input" || signature.params[p] == "path") input = std::get<std::string>(values[p]);
    }
    return to_python(run_released(row, signature, std::move(values), module));
  } catch (const PythonErrorSet&) {
    return nullptr;
  } catch (const RefusedArgument& refusal) {
    set_runtime_error(refusal.message);
  } catch (const VelmoraError& error) {
    set_runtime_error(std::string(error_prefix(error.kind())) + error.detail(), context_of(error, input));
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    set_runtime_error(error.what());
  }
  return nullptr;
}

void with_interpreter(const std::function<void()>& work) {
  PyThreadState* const saved = std::exchange(released_call, nullptr);
  if (saved == nullptr) throw std::logic_error("with_interpreter is for an operation running without the lock");
  PyEval_RestoreThread(saved);
  try {
    work();
  } catch (...) {
    PyEval_SaveThread();
    released_call = saved;
    throw;
  }
  PyEval_SaveThread();
  released_call = saved;
}

PyMethodDef method_def(const FunctionRow& row, PyCFunction entry) {
  // "name(params)\n--\n\n" makes the text signature that inspect reads. The
  // texts live as long as the process; the lock keeps two method tables built
  // at once (free-threaded builds, interpreters of their own) apart.
  static std::mutex guard;
  static std::deque<std::string> docs;
  const std::lock_guard lock(guard);
  std::string& doc = docs.emplace_back(std::string(row.name) + "(" + row.params + ")\n--\n\n");
  if (row.doc != nullptr) doc += row.doc;
  return {row.name, entry, METH_FASTCALL | METH_KEYWORDS, doc.c_str()};
}

}  // namespace velmora::native
