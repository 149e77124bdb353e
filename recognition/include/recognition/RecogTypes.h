#pragma once
// The recognition mode chosen by the user, which is also the type of a recognition job.

#include <cstdint>

namespace nimbus {

enum RecogType : std::int32_t {
    Picture = 0,    // picture files to text
    PictureToWord,  // picture files to a Word document
    Pdf,            // PDF files to text
    Screenshot,     // one captured screen region
    IdCard,         // identity card, front and back image
    BankCard,
    DrivingLicense,
    VehicleLicense,
    VatInvoice,
    BusinessLicense,
    History,  // the history page is shown; no job runs with it
};

}  // namespace nimbus
