// SPDX-License-Identifier: GPL-3.0-or-later
// GObjectRef: owns one reference to a GObject (libgsf's inputs, outputs and
// infiles) and drops it when it goes out of scope.
#pragma once

#include <glib-object.h>

namespace corrivo::office {

template <typename T>
struct GObjectRef {
    T* p = nullptr;
    explicit GObjectRef(T* q = nullptr) : p(q) {}
    ~GObjectRef() {
        if (p) g_object_unref(p);
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

}  // namespace corrivo::office
