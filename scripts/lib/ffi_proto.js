#!/usr/bin/env node
// Writes the .proto files of the media client's FFI protocol from the JavaScript package that ships it.
//   node scripts/lib/ffi_proto.js <package>/proto <out dir>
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

const [protoDir, outDir] = process.argv.slice(2);
if (!protoDir || !outDir) {
  console.error('usage: ffi_proto.js <package>/proto <out dir>');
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

const stand_in = {
  proto2: {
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
  },
};

const originalLoad = Module._load;
Module._load = function load(request, parent, isMain) {
  if (request === '@bufbuild/protobuf') return stand_in;
  if (!request.endsWith('_pb.js')) fail(`unexpected require of ${request}`);
  const resolved = Module._resolveFilename(request, parent, isMain);
  const name = path.basename(resolved);
  if (files.has(name)) return originalLoad.apply(this, arguments);
  const text = fs.readFileSync(resolved, 'utf8');
  const from = /@generated from file (\S+\.proto) \(package (\S+), syntax proto2\)/.exec(text);
  if (!from) fail(`${name} is not a proto2 file of protoc-gen-es`);
  const imports = [...text.matchAll(/require\("\.\/(\w+)_pb\.js"\)/g)].map((m) => `${m[1]}.proto`);
  const record = { proto: from[1], pkg: from[2], imports, types: [] };
  files.set(name, record);
  loading.push(record);
  try {
    return originalLoad.apply(this, arguments);
  } finally {
    loading.pop();
  }
};

const jsFiles = fs.readdirSync(protoDir).filter((f) => f.endsWith('_pb.js')).sort();
if (jsFiles.length === 0) fail(`no *_pb.js in ${protoDir}`);
for (const file of jsFiles) require(path.resolve(protoDir, file));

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

function fieldLine(field, inOneof) {
  if (field.kind === 'map') {
    return `map<${SCALARS[field.K]}, ${valueType(field.V.kind, field.V.T)}> ${field.name} = ${field.no};`;
  }
  const type = valueType(field.kind, field.T);
  if (inOneof) return `${type} ${field.name} = ${field.no};`;
  const label = field.repeated ? 'repeated' : field.req ? 'required' : field.opt ? 'optional' : null;
  if (!label) fail(`field ${field.name} has no label`);
  return `${label} ${type} ${field.name} = ${field.no};`;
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
  const out = [
    `// Written by scripts/lib/ffi_proto.js from ${file}.`,
    'syntax = "proto2";',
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
  fs.writeFileSync(path.join(outDir, record.proto), out.join('\n'));
}
console.log(`ffi_proto: ${jsFiles.length} files, ${typeCount} types in ${outDir}`);
