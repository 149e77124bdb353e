// The OCR service's replies: any body is parsed and read by every category's reader, and the
// results render as text, without a throw or a fault.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Json.h"
#include "recognition/OcrReplyReader.h"
#include "recognition/OcrResults.h"

using namespace nimbus;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Json::Value reply = ParseJsonObject(std::string(reinterpret_cast<const char*>(data), size));
    std::string text;
    ocr::ReadTextLines(reply, text);
    IdCardResult card;
    ocr::ReadIdCard(reply, false, card);
    ocr::ReadIdCard(reply, true, card);
    FormatFields(card.fields, text);
    BankCardResult bank;
    ocr::ReadBankCard(reply, bank);
    FormatFields(bank.fields, text);
    FieldMap fields;
    ocr::ReadWordFields(reply, fields);
    FormatFields(fields, text);
    InvoiceResult invoice;
    ocr::ReadInvoice(reply, invoice);
    FormatInvoice(invoice, text);
    return 0;
}
