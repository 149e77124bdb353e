#pragma once
// Connects the recognition controller to its engine and to the maker's web service: the
// configuration request when the cloud engine lacks credentials, the statistics of each
// recognised item, and the credentials the configuration reply carries.

#include "recognition/job/EngineChoice.h"
#include "recognition/job/RecogCtrl.h"

namespace nimbus {

// With the cloud engine, jobs wait for the OCR credentials (asking for the configuration
// when they have none); with the embedded engine they start at once and ask for nothing.
// Either way recognised items are reported, and credentials from a configuration reply reach
// both the controller and the cloud client.
void WireRecognition(CRecogCtrl& ctrl, EngineKind engine);

}  // namespace nimbus
