#!/usr/bin/env node
// Reads the application configuration in config/ and writes it as C++ text
// constants: identity, window records, capabilities, and the grant set that
// results from resolving every capability's permissions down to bridge
// commands. Any unknown or malformed name stops the build.
//
//   node tools/gen-config.mjs --config config --out build/.../packaged_config.cpp \
//        [--embed name=path ...]
//
// --embed compiles a file's bytes in under a name (see src/lib/embedded_files.h).
import fs from "node:fs";
import path from "node:path";
import { cEscape, writeIfChanged } from "./lib/cpp-emit.mjs";

function fail(message) {
  console.error(`gen-config: ${message}`);
  process.exit(1);
}

function parseArgs(argv) {
  const args = { embed: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) fail(`${a} needs a value`);
      return argv[++i];
    };
    if (a === "--config") args.config = value();
    else if (a === "--out") args.out = value();
    else if (a === "--embed") {
      const spec = value();
      const eq = spec.indexOf("=");
      if (eq <= 0) fail(`--embed wants name=path, got "${spec}"`);
      args.embed.push({ name: spec.slice(0, eq), file: spec.slice(eq + 1) });
    } else fail(`unknown argument "${a}"`);
  }
  if (!args.config || !args.out) fail("usage: gen-config.mjs --config DIR --out FILE.cpp [--embed name=path]");
  return args;
}

function readJson(file) {
  let text;
  try {
    text = fs.readFileSync(file, "utf8");
  } catch (e) {
    fail(`cannot read ${file}: ${e.message}`);
  }
  try {
    return JSON.parse(text);
  } catch (e) {
    fail(`${file} is not valid JSON: ${e.message}`);
  }
}

function expect(cond, where, message) {
  if (!cond) fail(`${where}: ${message}`);
}
const isString = (v) => typeof v === "string";
const isStringList = (v) => Array.isArray(v) && v.every(isString);

const SERVICE_RE = /^[a-z][a-z0-9_-]*$/;
const COMMAND_RE = /^[a-z][a-z0-9_]*$/;
const PERMISSION_SEGMENT_RE = /^[a-z][a-z0-9-]*$/;

// --- permission documents -------------------------------------------------

// Loads config/permissions/*.json into one map of fully qualified permission
// names. A name is either a plain permission (a list of bridge commands) or a
// set (a list of other permission names). Inside a document, names without a
// ":" are relative to the document's prefix.
function loadPermissions(dir) {
  const known = new Map(); // name -> { kind: "commands", commands } | { kind: "set", members }
  const files = fs.existsSync(dir) ? fs.readdirSync(dir).filter((f) => f.endsWith(".json")).sort() : [];
  expect(files.length > 0, dir, "no permission documents");
  for (const f of files) {
    const file = path.join(dir, f);
    const doc = readJson(file);
    expect(isString(doc.prefix) && doc.prefix.split(":").every((s) => PERMISSION_SEGMENT_RE.test(s)), file,
      `"prefix" must be ":"-separated lower-case names`);
    const qualify = (name) => (name.includes(":") ? name : `${doc.prefix}:${name}`);
    const define = (local, entry) => {
      expect(PERMISSION_SEGMENT_RE.test(local), file, `bad permission name "${local}"`);
      const name = qualify(local);
      expect(!known.has(name), file, `permission "${name}" is defined twice`);
      known.set(name, { ...entry, file });
    };
    if (doc.permissions !== undefined) {
      expect(isString(doc.service) && SERVICE_RE.test(doc.service), file, `"service" must name the bridge service`);
      expect(typeof doc.permissions === "object" && !Array.isArray(doc.permissions), file, `"permissions" must be an object`);
      for (const [local, commands] of Object.entries(doc.permissions)) {
        expect(isStringList(commands) && commands.length > 0, file, `permission "${local}" must list its commands`);
        for (const c of commands) expect(COMMAND_RE.test(c), file, `bad command name "${c}" in "${local}"`);
        define(local, { kind: "commands", commands: commands.map((c) => `plugin:${doc.service}|${c}`) });
      }
    }
    if (doc.sets !== undefined) {
      expect(typeof doc.sets === "object" && !Array.isArray(doc.sets), file, `"sets" must be an object`);
      for (const [local, set] of Object.entries(doc.sets)) {
        expect(set && isStringList(set.permissions) && set.permissions.length > 0, file, `set "${local}" must list its permissions`);
        define(local, { kind: "set", members: set.permissions.map(qualify) });
      }
    }
  }
  return known;
}

// Expands one permission name to its commands, in order of first appearance.
function resolvePermission(known, name, where, out, stack = []) {
  const entry = known.get(name);
  if (!entry) fail(`${where}: unknown permission "${name}"`);
  if (stack.includes(name)) fail(`${where}: permission sets form a cycle: ${[...stack, name].join(" -> ")}`);
  if (entry.kind === "commands") {
    for (const c of entry.commands) if (!out.includes(c)) out.push(c);
    return;
  }
  for (const member of entry.members) resolvePermission(known, member, `${entry.file} (set "${name}")`, out, [...stack, name]);
}

// --- capabilities ----------------------------------------------------------

function loadCapabilityFiles(dir) {
  const byId = new Map();
  if (!fs.existsSync(dir)) return byId;
  for (const f of fs.readdirSync(dir).filter((f) => f.endsWith(".json")).sort()) {
    const file = path.join(dir, f);
    const cap = readJson(file);
    expect(isString(cap.identifier), file, `"identifier" missing`);
    expect(!byId.has(cap.identifier), file, `capability "${cap.identifier}" is defined twice`);
    byId.set(cap.identifier, { cap, where: file });
  }
  return byId;
}

function checkCapability(cap, where) {
  expect(isString(cap.identifier) && /^[a-z][a-z0-9-]*$/.test(cap.identifier), where, `bad capability identifier`);
  expect(cap.description === undefined || isString(cap.description), where, `"description" must be text`);
  expect(isStringList(cap.windows) && cap.windows.length > 0, where, `"windows" must list window label patterns`);
  expect(typeof cap.local === "boolean", where, `"local" must be true or false`);
  expect(isStringList(cap.permissions), where, `"permissions" must be a list of names`);
  for (const key of Object.keys(cap)) {
    expect(["identifier", "description", "windows", "local", "permissions"].includes(key), where, `unsupported field "${key}"`);
  }
}

// --- the application document ----------------------------------------------

const WINDOW_FIELDS = {
  label: "string",
  create: "boolean",
  url: "string",
  title: "string",
  width: "number",
  height: "number",
  minWidth: "number",
  minHeight: "number",
  center: "boolean",
  decorations: "boolean",
  dragDropEnabled: "boolean",
  additionalBrowserArgs: "string",
};

function checkApp(app, where) {
  for (const key of ["productName", "version", "identifier"]) expect(isString(app[key]), where, `"${key}" must be text`);
  expect(Array.isArray(app.windows) && app.windows.length > 0, where, `"windows" must list the windows`);
  app.windows.forEach((w, i) => {
    const at = `${where} windows[${i}]`;
    for (const [key, type] of Object.entries(WINDOW_FIELDS)) {
      expect(typeof w[key] === type, at, `"${key}" must be a ${type}`);
      if (type === "number") expect(Number.isInteger(w[key]) && w[key] > 0, at, `"${key}" must be a positive integer`);
    }
    for (const key of Object.keys(w)) expect(key in WINDOW_FIELDS, at, `unsupported field "${key}"`);
  });
  expect(Array.isArray(app.capabilities) && app.capabilities.length > 0, where, `"capabilities" must be a list`);
  expect(isStringList(app.openerScope), where, `"openerScope" must be a list of address patterns`);
}

// --- C++ output ----------------------------------------------------------------

const str = (s) => `"${cEscape(Buffer.from(s, "utf8"))}"`;

function emit(app, capabilities, grants, embeds) {
  const lines = [];
  const push = (...l) => lines.push(...l);
  push(
    "// Generated by tools/gen-config.mjs from config/. Do not edit.",
    '#include "lib/embedded_files.h"',
    '#include "lib/packaged_config_data.h"',
    "",
    "#include <array>",
    "",
    "namespace zkv {",
    "namespace {",
    "",
    "using sv = std::string_view;",
    "",
  );

  // Window-pattern lists are shared between entries that name the same windows.
  const lists = new Map();
  const listName = (patterns) => {
    const key = JSON.stringify(patterns);
    if (!lists.has(key)) {
      const name = `kWindowList${lists.size}`;
      lists.set(key, name);
      push(`constexpr sv ${name}[] = {${patterns.map(str).join(", ")}};`);
    }
    return lists.get(key);
  };
  for (const c of capabilities) listName(c.windows);
  for (const g of grants) listName(g.windows);
  push("");

  capabilities.forEach((c, i) => {
    push(`constexpr sv kCapabilityPermissions${i}[] = {`);
    for (const p of c.permissions) push(`    ${str(p)},`);
    push("};");
  });
  push("");

  push("constexpr RawWindow kWindows[] = {");
  for (const w of app.windows) {
    push(
      `    {${str(w.label)}, ${w.create}, ${str(w.url)}, ${str(w.title)}, ${w.width}, ${w.height}, ` +
        `${w.minWidth}, ${w.minHeight}, ${w.center}, ${w.decorations}, ${w.dragDropEnabled}, ${str(w.additionalBrowserArgs)}},`,
    );
  }
  push("};", "");

  push("constexpr RawCapability kCapabilities[] = {");
  capabilities.forEach((c, i) => {
    push(`    {${str(c.identifier)}, ${str(c.description ?? "")}, ${listName(c.windows)}, ${c.local}, kCapabilityPermissions${i}},`);
  });
  push("};", "");

  push(`constexpr RawGrant kGrants[] = {  // ${grants.length} commands`);
  for (const g of grants) push(`    {${str(g.command)}, ${listName(g.windows)}, ${g.localOnly}},`);
  push("};", "");

  push("constexpr sv kOpenerScope[] = {");
  for (const p of app.openerScope) push(`    ${str(p)},`);
  push("};", "");

  embeds.forEach((e, i) => {
    push(`alignas(16) constexpr unsigned char kEmbedded${i}[] = {  // ${e.file}`);
    for (let off = 0; off < e.bytes.length; off += 20) {
      const row = [...e.bytes.subarray(off, off + 20)].map((b) => `0x${b.toString(16).padStart(2, "0")}`);
      push(`    ${row.join(", ")},`);
    }
    if (e.bytes.length === 0) push("    0");
    push("};");
  });
  push("struct NamedFile { sv name; std::span<const std::uint8_t> bytes; };");
  push(`const std::array<NamedFile, ${embeds.length}> kEmbeddedFiles = {{`);
  embeds.forEach((e, i) => push(`    {${str(e.name)}, {kEmbedded${i}, ${e.bytes.length}}},`));
  push("}};", "");

  push(
    "constexpr RawConfig kConfig = {",
    `    ${str(app.productName)},`,
    `    ${str(app.version)},`,
    `    ${str(app.identifier)},`,
    "    kWindows,",
    "    kCapabilities,",
    "    kGrants,",
    "    kOpenerScope,",
    "};",
    "",
    "}  // namespace",
    "",
    "const RawConfig& packaged_config_data() { return kConfig; }",
    "",
    "std::optional<std::span<const std::uint8_t>> embedded_file(std::string_view name) {",
    "    for (const auto& f : kEmbeddedFiles) {",
    "        if (f.name == name) return f.bytes;",
    "    }",
    "    return std::nullopt;",
    "}",
    "",
    "}  // namespace zkv",
    "",
  );
  return lines.join("\n");
}

// --- main --------------------------------------------------------------------

const args = parseArgs(process.argv.slice(2));
const appFile = path.join(args.config, "app.json");
const app = readJson(appFile);
checkApp(app, appFile);

const known = loadPermissions(path.join(args.config, "permissions"));
const capabilityFiles = loadCapabilityFiles(path.join(args.config, "capabilities"));

const capabilities = [];
app.capabilities.forEach((ref, i) => {
  let cap, where;
  if (isString(ref)) {
    const found = capabilityFiles.get(ref);
    if (!found) fail(`${appFile} capabilities[${i}]: unknown capability "${ref}"`);
    ({ cap, where } = found);
  } else {
    cap = ref;
    where = `${appFile} capabilities[${i}]`;
  }
  checkCapability(cap, where);
  expect(!capabilities.some((c) => c.identifier === cap.identifier), where, `capability "${cap.identifier}" is listed twice`);
  capabilities.push({ ...cap, where });
});

// Resolve every capability and merge per command. One command granted by
// several capabilities keeps the union of their window patterns; they must
// agree on whether remote pages may call it.
const byCommand = new Map();
for (const cap of capabilities) {
  const commands = [];
  for (const p of cap.permissions) resolvePermission(known, p, `${cap.where} (capability "${cap.identifier}")`, commands);
  for (const command of commands) {
    const grant = byCommand.get(command);
    if (!grant) {
      byCommand.set(command, { command, windows: [...cap.windows], localOnly: cap.local });
      continue;
    }
    expect(grant.localOnly === cap.local, cap.where,
      `"${command}" is granted both to local-only and to remote pages; split the capabilities per origin`);
    for (const w of cap.windows) if (!grant.windows.includes(w)) grant.windows.push(w);
  }
}
const grants = [...byCommand.values()].sort((a, b) => (a.command < b.command ? -1 : a.command > b.command ? 1 : 0));

const embeds = args.embed.map(({ name, file }) => {
  let bytes;
  try {
    bytes = fs.readFileSync(file);
  } catch (e) {
    fail(`cannot read ${file} for --embed ${name}: ${e.message}`);
  }
  return { name, file: path.basename(file), bytes };
});

writeIfChanged(args.out, emit(app, capabilities, grants, embeds));
