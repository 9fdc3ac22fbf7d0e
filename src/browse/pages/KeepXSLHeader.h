// The program-wide template header (XSLParser) of the page being
// processed, and a guard that keeps it: parsing the template links of the
// page's commands and links reads other headers into the parser, and the
// page's own is put back at the end of the scope.
#pragma once

#include "browse/pages/VekXSLParser.h"

// The program-wide template header, made when there is none yet.
inline TVekXSLParser &CurrentXSLHeader()
{
    if (!XSLParser)
        CreateXSLParser();
    return *XSLParser;
}

class TKeepXSLHeader
{
public:
    TKeepXSLHeader() : FSaved(CurrentXSLHeader()) {}
    ~TKeepXSLHeader()
    {
        if (XSLParser)
            *XSLParser = FSaved;
    }
    TKeepXSLHeader(const TKeepXSLHeader &) = delete;
    TKeepXSLHeader &operator=(const TKeepXSLHeader &) = delete;

    // The page's header as it was at the start.
    const TVekXSLParser &Saved() const { return FSaved; }

private:
    TVekXSLParser FSaved;
};
