// SPDX-License-Identifier: GPL-3.0-or-later
// StopAwarePort: the port a long operation of the core hands to the layers
// below it (readers, writers, indexes). It passes every call on to the real
// port and answers stopRequested() from the workspace's stop request, so a
// loop deep in a reader or writer ends at its next pause once the user has
// closed the window or pressed "停止".
#pragma once

#include "engine/UserPort.h"
#include "engine/Workspace.h"

namespace corrivo {

class StopAwarePort : public UserPort {
public:
    StopAwarePort(UserPort& port, const Workspace& ws) : port_(port), ws_(ws) {}

    Answer showMessage(const Message& message) override { return port_.showMessage(message); }
    Answer showReport(const Message& report) override { return port_.showReport(report); }
    std::optional<std::string> askOpenFile(const FileDialogRequest& request) override {
        return port_.askOpenFile(request);
    }
    std::optional<std::string> askSaveFile(const FileDialogRequest& request) override {
        return port_.askSaveFile(request);
    }
    std::optional<std::string> askFolder(const FileDialogRequest& request) override {
        return port_.askFolder(request);
    }
    void yield(const Progress& progress) override { port_.yield(progress); }
    int textWidth(std::string_view text) override { return port_.textWidth(text); }
    int cellWidth(std::string_view text) override { return port_.cellWidth(text); }
    DateTime now() override { return port_.now(); }
    bool openWithDesktop(const std::string& path) override { return port_.openWithDesktop(path); }
    bool stopRequested() override { return ws_.stopRequested || port_.stopRequested(); }

private:
    UserPort& port_;
    const Workspace& ws_;
};

}  // namespace corrivo
