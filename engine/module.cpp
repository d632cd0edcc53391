// module.cpp - the velmora._engine extension module: definition, the group
// registry and multi-phase initialisation. The module keeps no state of its own.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine.h"

namespace velmora::engine {
namespace {

struct Group {
  const char* name;
  int (*add)(PyObject* module);
};

std::vector<Group>& groups() {
  static std::vector<Group> registered;
  return registered;
}

// Adds every group, in name order so that the module's namespace does not
// depend on the link order of the group files.
int exec_module(PyObject* module) {
  std::vector<Group> ordered = groups();
  std::sort(ordered.begin(), ordered.end(),
            [](const Group& a, const Group& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const Group& group : ordered) {
    if (group.add(module) < 0) return -1;
  }
  return 0;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec_module)},
#ifdef Py_mod_gil
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "velmora._engine",  // m_name
    "The engine of the velmora package; use the velmora package's functions instead.",
    0,        // m_size: no per-module state
    nullptr,  // m_methods: added by the execution slot
    module_slots,
    nullptr,  // m_traverse
    nullptr,  // m_clear
    nullptr,  // m_free
};

}  // namespace

EngineGroup::EngineGroup(const char* name, int (*add)(PyObject* module)) { groups().push_back({name, add}); }

}  // namespace velmora::engine

PyMODINIT_FUNC PyInit__engine(void) { return PyModuleDef_Init(&velmora::engine::module_def); }
