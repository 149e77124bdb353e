#pragma once
// The report the uninstaller has the program send: why the user removes it and how to reach
// them. It carries its own attribute set, not the common one.

#include <string>

#include <NetWork/Http.h>

namespace nimbus::service {

struct UninstallReasons {
    bool convFail = false;      // recognition failed
    bool messyCode = false;     // garbled text
    bool notOftenUsed = false;  // rarely used
    std::wstring reason;        // free text, sent as UTF-8
    std::wstring contact;       // sent in code page 936, as the service reads it
};

// class, type, token, soft_type, mac_id, version, packagename, system_name, sys, ConvFail,
// MessyCode, NotOftenUsed, other_reason, connect.
Http::URL::AttribMap UninstallAttributes(const UninstallReasons& reasons);

// Clears the done mark and queues System/RemoveStatistics. UninstallFeedbackDone()
// (HttpAction.h) turns true once its transfer has ended, whatever the outcome.
void SendUninstallFeedback(const UninstallReasons& reasons);

}  // namespace nimbus::service
