#!/usr/bin/env node
// Writes .proto files from a JavaScript package that ships only protoc-gen-es v1 output.
//   node scripts/lib/ffi_proto.js <package>/proto <out dir>                every *_pb.js there (CommonJS)
//   node scripts/lib/ffi_proto.js <folder> <out dir> <root>_pb.js ...     those files and what they import
// The second form reads the ES module form too (import/export lines, proto3 syntax, well-known types such as
// google.protobuf.Timestamp, imported from protoc's own include folder).
// The package holds only generated JavaScript (field lists handed to @bufbuild/protobuf's makeMessageType
// and makeEnum), no serialized descriptors. So each *_pb.js is run against a stand-in of that library that
// records what it is given, and the schema is written back out as proto2 text: one .proto per JavaScript
// file, with its imports, nested types inside their parents, and `optimize_for = CODE_SIZE` (the C++ is
// needed for a few dozen messages, not for speed). Uses node's own modules only; the output depends on
// nothing but the input, so two runs give the same bytes.
'use strict';

const fs = require('fs');
const path = require('path');
const Module = require('module');

const [protoDir, outDir, ...roots] = process.argv.slice(2);
if (!protoDir || !outDir) {
  console.error('usage: ffi_proto.js <package>/proto <out dir> [<root>_pb.js ...]');
  process.exit(2);
}

// protobuf-es ScalarType numbers.
const SCALARS = {
  1: 'double', 2: 'float', 3: 'int64', 4: 'uint64', 5: 'int32', 6: 'fixed64', 7: 'fixed32', 8: 'bool',
  9: 'string', 12: 'bytes', 13: 'uint32', 15: 'sfixed32', 16: 'sfixed64', 17: 'sint32', 18: 'sint64',
};

const files = new Map(); // js file name -> {proto, pkg, imports, types}
const loading = [];

function fail(message) {
  console.error(`ffi_proto: ${message}`);
  process.exit(1);
}

const recorder = {
  makeMessageType(typeName, fields) {
    const type = { kind: 'message', typeName, fields };
    loading[loading.length - 1].types.push(type);
    return type;
  },
  makeEnum(typeName, values) {
    const type = { kind: 'enum', typeName, values };
    loading[loading.length - 1].types.push(type);
    return type;
  },
  getEnumType(type) {
    return type;
  },
};
// Well-known types the library itself defines: referred to by name, imported from protoc's include folder.
const WELL_KNOWN = {
  Timestamp: { typeName: 'google.protobuf.Timestamp', file: 'google/protobuf/timestamp.proto' },
};
const stand_in = { proto2: recorder, proto3: recorder, ...WELL_KNOWN };

const originalLoad = Module._load;
Module._load = function load(request, parent, isMain) {
  if (request === '@bufbuild/protobuf') return stand_in;
  if (!request.endsWith('_pb.js')) fail(`unexpected require of ${request}`);
  const resolved = Module._resolveFilename(request, parent, isMain);
  const name = path.basename(resolved);
  if (files.has(name)) return originalLoad.apply(this, arguments);
  const text = fs.readFileSync(resolved, 'utf8');
  const record = recordOf(name, text, [...text.matchAll(/require\("\.\/(\w+)_pb\.js"\)/g)]);
  files.set(name, record);
  loading.push(record);
  try {
    return originalLoad.apply(this, arguments);
  } finally {
    loading.pop();
  }
};

function recordOf(name, text, importMatches) {
  const from = /@generated from file (\S+\.proto) \(package (\S+), syntax (proto[23])\)/.exec(text);
  if (!from) fail(`${name} is not a file of protoc-gen-es`);
  const imports = importMatches.map((m) => `${m[1]}.proto`);
  return { proto: from[1], pkg: from[2], syntax: from[3], imports, types: [] };
}

// The ES module form: its import lines become lookups and its exports plain bindings, then it runs like the
// CommonJS form. Only the shapes protoc-gen-es writes are accepted; anything else stops here.
function loadModule(file) {
  const name = path.basename(file);
  if (files.has(name)) return files.get(name).exports;
  const text = fs.readFileSync(file, 'utf8');
  if (!/^(import|export) /m.test(text)) {
    require(path.resolve(file));
    return files.get(name).exports;
  }
  const importLines = [...text.matchAll(/^import \{([^}]*)\} from "([^"]+)";$/gm)];
  const local = importLines.filter((m) => m[2].startsWith('./')).map((m) => /^\.\/(.+)_pb\.js$/.exec(m[2]) || fail(`${name} imports ${m[2]}`));
  const record = recordOf(name, text, local);
  for (const m of importLines) {
    if (m[2] !== '@bufbuild/protobuf') continue;
    for (const bound of m[1].split(',').map((b) => b.trim())) {
      if (WELL_KNOWN[bound]) record.imports.push(WELL_KNOWN[bound].file);
    }
  }
  record.exports = {};
  files.set(name, record);
  let body = text.replace(/^import \{([^}]*)\} from "([^"]+)";$/gm, (line, bound, from) => {
    const names = bound.split(',').map((b) => b.trim()).filter(Boolean);
    if (names.some((n) => !/^\w+$/.test(n))) fail(`${name}: import form not understood: ${line}`);
    return `const { ${names.join(', ')} } = __import(${JSON.stringify(from)});`;
  });
  const exported = [];
  body = body.replace(/^export const (\w+) =/gm, (line, bound) => {
    exported.push(bound);
    return `const ${bound} =`;
  });
  if (/^(import|export) /m.test(body)) fail(`${name}: an import or export form not understood`);
  body += `\nreturn { ${exported.join(', ')} };\n`;
  const importer = (from) => {
    if (from === '@bufbuild/protobuf') return stand_in;
    return loadModule(path.join(path.dirname(file), from));
  };
  loading.push(record);
  try {
    Object.assign(record.exports, new Function('__import', body)(importer));
  } finally {
    loading.pop();
  }
  return record.exports;
}

let jsFiles;
if (roots.length === 0) {
  jsFiles = fs.readdirSync(protoDir).filter((f) => f.endsWith('_pb.js')).sort();
  if (jsFiles.length === 0) fail(`no *_pb.js in ${protoDir}`);
  for (const file of jsFiles) require(path.resolve(protoDir, file));
} else {
  for (const root of roots) loadModule(path.resolve(protoDir, root));
  jsFiles = [...files.keys()].sort();
}

function typeRef(type) {
  if (!type || !type.typeName) fail('a field refers to a type that was never made');
  return `.${type.typeName}`;
}

function valueType(kind, T) {
  if (kind === 'scalar') {
    if (!SCALARS[T]) fail(`unknown scalar type ${T}`);
    return SCALARS[T];
  }
  if (kind === 'message' || kind === 'enum') return typeRef(T);
  fail(`unknown field kind ${kind}`);
}

let currentSyntax = 'proto2';
function syntaxOf() {
  return currentSyntax;
}

function fieldLine(field, inOneof) {
  if (field.kind === 'map') {
    return `map<${SCALARS[field.K]}, ${valueType(field.V.kind, field.V.T)}> ${field.name} = ${field.no};`;
  }
  const type = valueType(field.kind, field.T);
  if (inOneof) return `${type} ${field.name} = ${field.no};`;
  const label = field.repeated ? 'repeated' : field.req ? 'required' : field.opt ? 'optional' : null;
  if (label) return `${label} ${type} ${field.name} = ${field.no};`;
  // proto3's singular fields carry no label; proto2 has none without one.
  if (syntaxOf() !== 'proto3') fail(`field ${field.name} has no label`);
  return `${type} ${field.name} = ${field.no};`;
}

function writeType(node, indent, out) {
  const pad = '  '.repeat(indent);
  const type = node.type;
  const simple = node.name;
  if (type.kind === 'enum') {
    out.push(`${pad}enum ${simple} {`);
    for (const value of type.values) out.push(`${pad}  ${value.name} = ${value.no};`);
    out.push(`${pad}}`);
    return;
  }
  out.push(`${pad}message ${simple} {`);
  const fields = typeof type.fields === 'function' ? type.fields() : type.fields;
  const oneofsDone = new Set();
  for (const field of fields) {
    if (field.oneof) {
      if (oneofsDone.has(field.oneof)) continue;
      oneofsDone.add(field.oneof);
      out.push(`${pad}  oneof ${field.oneof} {`);
      for (const member of fields.filter((f) => f.oneof === field.oneof)) {
        out.push(`${pad}    ${fieldLine(member, true)}`);
      }
      out.push(`${pad}  }`);
    } else {
      out.push(`${pad}  ${fieldLine(field, false)}`);
    }
  }
  for (const child of node.children) writeType(child, indent + 1, out);
  out.push(`${pad}}`);
}

fs.mkdirSync(outDir, { recursive: true });
let typeCount = 0;
for (const file of jsFiles) {
  const record = files.get(file);
  // Nested types (X.Y) go inside X; the rest stay in definition order.
  const roots = [];
  const byName = new Map();
  for (const type of record.types) {
    const prefix = `${record.pkg}.`;
    if (!type.typeName.startsWith(prefix)) fail(`${type.typeName} is outside ${record.pkg}`);
    const local = type.typeName.slice(prefix.length);
    const dot = local.lastIndexOf('.');
    const node = { type, name: local.slice(dot + 1), children: [] };
    byName.set(local, node);
    if (dot < 0) {
      roots.push(node);
    } else {
      const parent = byName.get(local.slice(0, dot));
      if (!parent) fail(`${type.typeName} comes before its parent`);
      parent.children.push(node);
    }
    ++typeCount;
  }
  currentSyntax = record.syntax;
  const out = [
    `// Written by scripts/lib/ffi_proto.js from ${file}.`,
    `syntax = "${record.syntax}";`,
    '',
    `package ${record.pkg};`,
    '',
    'option optimize_for = CODE_SIZE;',
    '',
  ];
  for (const imported of [...new Set(record.imports)].sort()) out.push(`import "${imported}";`);
  if (record.imports.length) out.push('');
  for (const node of roots) {
    writeType(node, 0, out);
    out.push('');
  }
  const target = path.join(outDir, record.proto);
  fs.mkdirSync(path.dirname(target), { recursive: true });
  fs.writeFileSync(target, out.join('\n'));
}
console.log(`ffi_proto: ${jsFiles.length} files, ${typeCount} types in ${outDir}`);
