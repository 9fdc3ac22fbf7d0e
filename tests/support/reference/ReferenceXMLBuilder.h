// The reference product's XML builder: the page XML of its sample
// collection, small and fixed, for the template tests.
//
//   index:  <index><title/><videos count=""/><genres><genre id="" count=""/>...</genres>
//           <explorer width="" height=""/></index>
//   record: <record table="video" id=""><video id=""><title/><price/><format/>
//           <contents><content id=""><title/><year/><genre/>...</content>...</contents></video></record>
//   list:   <list table="video" page="" pages="" count=""><title/>
//           <video id=""><title/><price/></video>... <toc><entry page=""/>...</toc></list>
//
// BeginDocument writes each header entry ("key=value") as a processing
// instruction named "data".
#pragma once

#include "browse/schema/OrbXMLBuilder.h"

namespace reference {

class TRefDatabase;

class TRefXMLBuilder : public TXMLBuilder
{
public:
    explicit TRefXMLBuilder(TRefDatabase &Db) : FDb(Db) {}

    void BeginDocument(const QString &TemplateFile, const QString &TableName) override;
    void WriteIndexXML(TExplorerMode Mode) override;
    void WriteRecordXML(TExplorerMode Mode, const QString &TableName, int32_t RecordID) override;
    void WriteListXML(TExplorerMode Mode, const QString &TableName, const TVekIntList &IDList, int32_t RecordsPerPage,
                      int32_t PageNo, const TSearchCriteria *Filter, const TSortOrder *SortOrder,
                      const QString &XMLTitle, const QString &XMLTemplateName, const TTocList *TocList) override;

private:
    TRefDatabase &FDb;
};

}  // namespace reference
