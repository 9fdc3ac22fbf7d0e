// Prints every user table of a Jet file as mdb-reader reads it, as JSON:
// {"tables": {"<name>": {"columns": [...], "rows": [[...], ...]}}}.
// Dates as ISO texts, binary values as hexadecimal, other values as they come.
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const file = process.argv[2];
const reader = new MDBReader(readFileSync(file));
const out = { tables: {} };
for (const name of reader.getTableNames()) {
  const table = reader.getTable(name);
  const columns = table.getColumnNames();
  const rows = table.getData().map((row) =>
    columns.map((c) => {
      const v = row[c];
      if (v instanceof Date) return v.toISOString();
      if (v instanceof Uint8Array || Buffer.isBuffer(v)) return Buffer.from(v).toString("hex");
      return v === undefined ? null : v;
    })
  );
  out.tables[name] = { columns, rows };
}
process.stdout.write(JSON.stringify(out));
