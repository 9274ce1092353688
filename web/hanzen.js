// hanzen in JavaScript: the library's converter and settings reader compiled
// to WebAssembly (hanzen_core.wasm), wrapped for the page, its worker and the
// tests.
//
//   const hz = await loadHanzen();
//   const out = hz.convert(bytes, settings);            // Uint8Array -> Uint8Array
//   const stream = hz.convertStream(settings);          // big files, piece by piece
//   parts.push(stream.push(piece)); ...; parts.push(stream.finish()); stream.close();
//   const info = hz.explainSettings(settings);          // what the library reads
//
// settings: the bytes of a settings (INI) file as a Uint8Array, a string (as
// UTF-8), or null for no settings file at all, which converts as the library
// does without one (fields split at TAB, nothing converted). The output is
// byte for byte what `hanzen convert SRC DST --settings FILE` writes.
//
// options: {quoted, encoding ('cp932' or 'utf-8'), lf, eol ('crlf' or 'lf'),
// header}. quoted and encoding override the settings' [Common] Quote and
// Encoding (as `hanzen convert --quoted --encoding=...` do); lf, eol and
// header are `--lf`, `--eol` and `--header`. An unknown option is refused.
import createHanzenCore from './hanzen_core.js';

const encoder = new TextEncoder();
// Pieces of a whole buffer go into the module this big, so its memory stays
// small whatever the size of the buffer; the page's worker reads slices of
// this size, which then go in whole.
const PIECE = 8 << 20;

function settingsBytes(settings) {
  if (settings === null || settings === undefined) return null;
  if (settings instanceof Uint8Array) return settings;
  if (settings instanceof ArrayBuffer) return new Uint8Array(settings);
  if (typeof settings === 'string') return encoder.encode(settings);
  throw new TypeError('settings: expected a Uint8Array, a string or null');
}

// The run options as the module takes them: -1 for "as the settings say"
// (quoted, encoding) or "as lf implies" (eol).
function formatArgs(options) {
  const o = options || {};
  const known = ['quoted', 'encoding', 'lf', 'eol', 'header'];
  for (const name of Object.keys(o)) {
    if (!known.includes(name)) throw new Error(`unknown option '${name}' (known: ${known.join(', ')})`);
  }
  const choice = (name, values) => {
    const v = o[name];
    if (v === undefined || v === null) return -1;
    const i = values.indexOf(v);
    if (i < 0) throw new Error(`option ${name}: ${JSON.stringify(v)} is none of ${values.join(', ')}`);
    return i;
  };
  return [
    o.quoted === undefined || o.quoted === null ? -1 : (o.quoted ? 1 : 0),
    choice('encoding', ['cp932', 'utf-8']),
    o.lf ? 1 : 0,
    choice('eol', ['crlf', 'lf']),
    o.header ? 1 : 0,
  ];
}

// Without a settings file, quoted or encoding stand on an empty one (comma
// separator, nothing converted), as `hanzen convert --quoted` without
// --settings does; with neither, the library's own state applies (TAB).
function asCommandLineDoes(bytes, format) {
  if (bytes === null && (format[0] >= 0 || format[1] >= 0)) return new Uint8Array(0);
  return bytes;
}

// An integer key a column does not give (the module's kMissing).
const MISSING = -2147483648;

// Strings of the module whose characters U+0000..U+00FF are bytes.
function latin1Bytes(text) {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

class Hanzen {
  constructor(core) {
    this.core = core;
    this.installed = undefined;  // the settings object the module holds now
  }

  // Copies bytes into the module's memory; the caller frees the pointer.
  copyIn(bytes) {
    const ptr = this.core._malloc(Math.max(bytes.length, 1));
    this.core.HEAPU8.set(bytes, ptr);
    return ptr;
  }

  // The module holds one set of settings at a time; every call that converts
  // installs its own first, so calls on one instance may interleave.
  install(settings) {
    if (this.installed === settings) return;
    const bytes = settings.bytes;
    if (bytes === null) {
      this.core._hz_settings(0, 0, 0);
    } else {
      const ptr = this.copyIn(bytes);
      try {
        this.core._hz_settings(ptr, bytes.length, 1);
      } finally {
        this.core._free(ptr);
      }
    }
    this.installed = settings;
  }

  json(ptr) {
    return JSON.parse(this.core.UTF8ToString(ptr));
  }

  // A stream for a source that arrives in pieces: push each piece in order,
  // then finish; each call returns the output bytes it produced.
  convertStream(settings, options) {
    const format = formatArgs(options);
    const own = { bytes: asCommandLineDoes(settingsBytes(settings), format) };
    const hz = this;
    const core = this.core;
    this.install(own);  // the stream's format follows the settings' Quote and Encoding
    let handle = core._hz_stream_new(...format);
    let buffer = 0, capacity = 0;
    const take = () => {
      const size = core._hz_stream_size(handle);
      const data = core._hz_stream_data(handle);
      return core.HEAPU8.slice(data, data + size);
    };
    const alive = () => {
      if (!handle) throw new Error('the stream is closed');
    };
    return {
      push(bytes) {
        alive();
        hz.install(own);
        const parts = [];
        for (let at = 0; at < bytes.length; at += PIECE) {
          const piece = bytes.subarray(at, Math.min(at + PIECE, bytes.length));
          if (piece.length > capacity) {
            if (buffer) core._free(buffer);
            capacity = Math.max(piece.length, 4096);
            buffer = core._malloc(capacity);
          }
          core.HEAPU8.set(piece, buffer);
          core._hz_stream_feed(handle, buffer, piece.length);
          parts.push(take());
        }
        return concat(parts);
      },
      finish() {
        alive();
        hz.install(own);
        core._hz_stream_finish(handle);
        return take();
      },
      close() {
        if (!handle) return;
        core._hz_stream_free(handle);
        if (buffer) core._free(buffer);
        handle = 0;
        buffer = 0;
      },
    };
  }

  // A whole source at once.
  convert(bytes, settings, options) {
    const stream = this.convertStream(settings, options);
    try {
      const body = stream.push(bytes);
      return concat([body, stream.finish()]);
    } finally {
      stream.close();
    }
  }

  // The first rows of a source, each field before and after its conversion:
  // {header: whether the first row is a header copied unchanged, rows:
  // [[{before, after}, ...], ...]} with the fields as Uint8Array.
  preview(bytes, settings, maxRows, options) {
    const format = formatArgs(options);
    this.install({ bytes: asCommandLineDoes(settingsBytes(settings), format) });
    const ptr = this.copyIn(bytes);
    try {
      const { header, rows } = this.json(this.core._hz_preview(ptr, bytes.length, maxRows, ...format));
      return {
        header,
        rows: rows.map((row) => row.map(([before, after]) => ({
          before: latin1Bytes(before), after: latin1Bytes(after),
        }))),
      };
    } finally {
      this.core._free(ptr);
    }
  }

  // What the start of a source suggests, as the tool's notices judge it:
  // {utf8: UTF-8 text, lfOnly: LF line ends and no CR}.
  sniff(bytes) {
    const ptr = this.copyIn(bytes);
    try {
      return this.json(this.core._hz_sniff(ptr, bytes.length));
    } finally {
      this.core._free(ptr);
    }
  }

  // What the library reads from a settings file: separate, colCount, quote,
  // encoding and columns ([Col 0] first; each a value per key with value, source and
  // text), the explanation in English words and remarks on the text.
  explainSettings(settings) {
    const bytes = settingsBytes(settings);
    if (bytes === null) return this.json(this.core._hz_explain(0, 0, 0));
    const ptr = this.copyIn(bytes);
    try {
      return this.json(this.core._hz_explain(ptr, bytes.length, 1));
    } finally {
      this.core._free(ptr);
    }
  }

  // The bytes of a settings file (CR LF lines; a text key in code page 932)
  // for {separate (0 TAB, else comma), quote (not 0: quoted fields), encoding
  // (65001: UTF-8), columns ([Col 0] first, each an array of the key values in
  // key order: an integer, null for an opt-in key not given, a string for a
  // text key)}. Throws when a text cannot be written (a character code page
  // 932 lacks, a line end, too long).
  writeSettings({ separate = 1, quote = 0, encoding = 0, columns }) {
    const keys = this.keyList();
    const count = keys.length;
    const values = new Int32Array(columns.length * count);
    let texts = '';
    columns.forEach((record, k) => {
      keys.forEach((key, i) => {
        const value = record[i];
        if (key.kind === 'text') texts += `${(value || '').replace(/\0/g, '')}\0`;
        else values[k * count + i] = value === null || value === undefined ? MISSING : value | 0;
      });
    });
    const ptr = this.copyIn(new Uint8Array(values.buffer));
    const textBytes = encoder.encode(texts);
    const textPtr = this.copyIn(textBytes);
    try {
      const result = this.json(this.core._hz_write_settings(separate | 0, quote | 0, encoding | 0,
        columns.length - 1, ptr, textPtr, textBytes.length));
      if (result.error !== undefined) throw new Error(result.error);
      return latin1Bytes(result.ini);
    } finally {
      this.core._free(ptr);
      this.core._free(textPtr);
    }
  }

  // The keys of a column (key, flag, help, values with name and words) and
  // the presets (name, summary, values in key order).
  keys() {
    if (!this.keysCache) this.keysCache = this.json(this.core._hz_keys());
    return this.keysCache;
  }

  keyList() {
    return this.keys().keys;
  }

  // What a value of the key at that position does (actsAs, note, words).
  meaning(key, value) {
    return this.json(this.core._hz_meaning(key, value | 0));
  }
}

export function concat(parts) {
  if (parts.length === 1) return parts[0];
  let size = 0;
  for (const p of parts) size += p.length;
  const out = new Uint8Array(size);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export async function loadHanzen() {
  return new Hanzen(await createHanzenCore());
}
