// Modal dialogs driven as a person would, in the order they open: each step
// names the template it expects and acts in it (and ends it, or leaves it to
// the dialog's default button). A dialog that opens out of turn, or with no
// step left, is cancelled and counted as unexpected.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/windlg.h"

namespace testsupport {

class DialogSteps {
public:
    DialogSteps() { windlg_SetDriver(Drive, this); }
    ~DialogSteps() { windlg_SetDriver(nullptr, nullptr); }
    DialogSteps(const DialogSteps&) = delete;
    DialogSteps& operator=(const DialogSteps&) = delete;

    DialogSteps& Then(int templateId, std::function<void(HWND)> act) {
        steps_.push_back({templateId, std::move(act)});
        return *this;
    }
    // Templates opened, in order, and those that opened out of turn.
    const std::vector<int>& Opened() const { return opened_; }
    int Unexpected() const { return unexpected_; }
    bool Done() const { return steps_.empty(); }

private:
    struct Step {
        int templateId;
        std::function<void(HWND)> act;
    };
    static void Drive(HWND dialog, int templateId, void* user) {
        auto* self = (DialogSteps*)user;
        // The driver is kept for the dialogs the steps open in turn.
        windlg_SetDriver(Drive, self);
        self->opened_.push_back(templateId);
        if (self->steps_.empty() || self->steps_.front().templateId != templateId) {
            self->unexpected_++;
            EndDialog(dialog, IDCANCEL);
            return;
        }
        Step step = std::move(self->steps_.front());
        self->steps_.pop_front();
        step.act(dialog);
        windlg_SetDriver(Drive, self);
    }
    std::deque<Step> steps_;
    std::vector<int> opened_;
    int unexpected_ = 0;
};

}  // namespace testsupport
