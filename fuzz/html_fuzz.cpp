// The tolerant HTML parser: any text read into a tree, searched and
// rendered back.
#include "FuzzSupport.h"

#include "browse/pages/HTMLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    THTMLParser parser;
    parser.Parse(QString::fromUtf8(vekfuzz::Bytes(data, size)));
    TTagNode *tree = parser.Tree();
    if (!tree)
        return 0;
    (void)tree->Render();
    (void)tree->GetPCData();
    TTagNodeList all;
    tree->GetTags(QStringLiteral("*"), &all);
    for (int i = 0; i < all.Count() && i < 256; ++i)
        (void)all[i]->Pedigree();
    TTagNodeList links;
    tree->GetTagsByParam(QStringLiteral("a"), &links, QStringLiteral("x"), QStringLiteral("href"));
    return 0;
}
