#pragma once
// Debian's Tesseract is built with its older (legacy) engine, and then every language it
// loads also reads a built-in table of "universal ambiguities" (UnicharAmbigs::LoadUniversal),
// even when only the LSTM engine will run. Only the older engine's classifier, word search
// and rejection consult that table; the LSTM engine never does. Reading it is half of an
// engine's start-up: about 0.3 s of 0.6 s for Chinese and English together, paid by every
// engine of every job.
//
// While a thread holds a `UniversalAmbigsSkipped`, the library's call on that thread comes
// here and the table is left empty. Calls on other threads, and calls outside such a scope
// (the orientation engine, which is the older engine), go on to the library's own code. The
// library calls the function through its own procedure linkage table, so our definition of
// the same symbol takes its place; if a build of the library ever binds it directly, the
// skip simply stops happening and engines start as slowly as before.

namespace nimbus {

class UniversalAmbigsSkipped {
public:
    UniversalAmbigsSkipped();
    ~UniversalAmbigsSkipped();
    UniversalAmbigsSkipped(const UniversalAmbigsSkipped&) = delete;
    UniversalAmbigsSkipped& operator=(const UniversalAmbigsSkipped&) = delete;

    // How many times, in this process, the library's call came here and was skipped.
    static int SkippedCount();
};

}  // namespace nimbus
