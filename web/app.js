// The page: open a file, choose each column's conversion with a live preview
// of the first rows, convert the whole file in a worker and save it under its
// own name; load and save the settings as an INI file the library reads.
//
// The settings are kept as the library holds them: a separator, the quote
// and encoding switches, and the records [Col 0] .. [Col ColCount] of the
// keys in key order. Column n
// (from 1) has a record of its own when n <= ColCount and takes [Col 0]
// otherwise. Everything the page converts goes through the module with a
// settings file's bytes: the one loaded, as long as no control changed, or
// the one the module writes for the records. The LF, line-end and header
// switches are options of a run, as on the command line (--lf, --eol,
// --header), and are not part of a settings file.
import { loadHanzen } from './hanzen.js';
import { chooseLanguage, messages } from './messages.js';
import { changedRuns } from './diff.js';

const lang = chooseLanguage(location.search, navigator.languages);
const t = messages[lang];
document.documentElement.lang = lang;

// Only the start of the file is shown; it is read at once.
const SAMPLE_BYTES = 256 << 10;
const PREVIEW_ROWS = 20;
const MAX_COLUMNS = 60;
const MAX_SETTINGS_BYTES = 1 << 20;

const $ = (id) => document.getElementById(id);
const decoders = { 0: new TextDecoder('shift_jis'), 65001: new TextDecoder('utf-8') };
const UTF8 = 65001;

const state = {
  hz: null,
  keys: [],          // the module's keys: {key, flag, help, values: [{value, name, words}]}
  presets: [],
  file: null,
  sample: null,      // Uint8Array: the file's first whole lines
  separate: 1,
  quote: 0,          // [Common] Quote: quoted fields when not 0
  encoding: 0,       // [Common] Encoding: 65001 UTF-8, else code page 932
  columns: [],       // [Col 0] first: per key an integer, null (opt-in key not given) or a text
  lf: false,         // run options: a lone LF ends a record too
  eol: '',           // '' as lf implies, 'crlf' or 'lf'
  header: false,     // the first record is copied unchanged
  loadedSettings: null,  // the loaded INI's bytes, until a control changes
  settingsName: null,
  worker: null,      // the conversion running
  writing: false,    // it writes into a file the user picked
  spareWorker: null,
  result: null,      // URL of the converted file
  openMore: new Set(),  // ids of the opened "more keys" disclosures
};

function message(text, kind = 'error') {
  const box = $('message');
  box.textContent = text || '';
  box.className = text ? kind : '';
}

function formatSize(bytes) {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1 << 20) return `${(bytes / 1024).toFixed(1)} KB`;
  if (bytes < 1 << 30) return `${(bytes / (1 << 20)).toFixed(1)} MB`;
  return `${(bytes / (1 << 30)).toFixed(2)} GB`;
}

function recordOf(column) {
  return column < state.columns.length ? state.columns[column] : state.columns[0];
}

// The settings file's bytes for the controls, as `hanzen settings --write`
// writes them.
function settingsIni(columns = state.columns) {
  const { separate, quote, encoding } = state;
  return state.hz.writeSettings({ separate, quote, encoding, columns });
}

function settingsBytes() {
  return state.loadedSettings || settingsIni();
}

// A record with no key given: what an empty section reads as.
function emptyRecord() {
  return state.keys.map((key) => (key.kind === 'text' ? '' : key.kind === 'bymark' ? null : 0));
}

function runOptions() {
  return { lf: state.lf, eol: state.eol || undefined, header: state.header };
}

function display() {
  return decoders[state.encoding === UTF8 ? UTF8 : 0];
}

function edited() {
  state.loadedSettings = null;
  render();
}

// Sets key k of column n (0: [Col 0]); a column past ColCount gets a record
// of its own, and the columns it passes keep [Col 0]'s values as copies.
// Returns false (and says why) when the value cannot be written.
function setKey(column, k, value) {
  const columns = state.columns.map((record) => record.slice());
  while (columns.length <= column) columns.push(columns[0].slice());
  columns[column][k] = value;
  try {
    settingsIni(columns);
  } catch (e) {
    message(e.message);
    return false;
  }
  state.columns = columns;
  edited();
  return true;
}

function keyWords(key) {
  return t.keys[key.key] || { label: key.key, values: [] };
}

// A labelled control for key k of column n: a select, or a text field for a
// text key.
function keyControl(column, k, idPrefix, labelPrefix) {
  const key = state.keys[k];
  const words = keyWords(key);
  const value = recordOf(column)[k];
  const id = `${idPrefix}-${key.key}`;
  const wrap = document.createElement('div');
  wrap.className = 'key';
  const label = document.createElement('label');
  label.htmlFor = id;
  label.textContent = words.label;
  if (key.kind === 'text') {
    const input = document.createElement('input');
    input.type = 'text';
    input.id = id;
    input.dataset.key = key.key;
    input.setAttribute('aria-label', `${labelPrefix}: ${words.label}`);
    input.title = key.help;
    input.value = value;
    input.addEventListener('change', () => {
      if (!setKey(column, k, input.value)) input.value = value;
    });
    wrap.append(label, input);
    return wrap;
  }
  const select = document.createElement('select');
  select.id = id;
  select.dataset.key = key.key;
  select.setAttribute('aria-label', `${labelPrefix}: ${words.label}`);
  select.title = key.help;
  if (key.kind === 'bymark') select.add(new Option(t.byMark, ''));
  for (const v of key.values) {
    const option = new Option(words.values[v.value] || v.name, String(v.value));
    option.title = v.example ? `${v.words}: ${v.example}` : v.words;
    select.add(option);
  }
  if (value !== null && !key.values.some((v) => v.value === value)) {
    // a value outside the names, as a settings file may hold: kept as it is
    const meaning = state.hz.meaning(k, value);
    select.add(new Option(t.otherValue(value, meaning.words), String(value)));
  }
  select.value = value === null ? '' : String(value);
  select.addEventListener('change', () => setKey(column, k, select.value === '' ? null : Number(select.value)));
  wrap.append(label, select);
  return wrap;
}

// The controls of column n: the keys every file has, then the opt-in keys
// under a disclosure, open when the column gives one of them.
function keyControls(column, idPrefix, labelPrefix) {
  const parts = [];
  const more = document.createElement('details');
  more.className = 'more';
  more.id = `${idPrefix}-more`;
  const summary = document.createElement('summary');
  summary.textContent = t.more;
  more.append(summary);
  const record = recordOf(column);
  const empty = emptyRecord();
  state.keys.forEach((key, k) => {
    const control = keyControl(column, k, idPrefix, labelPrefix);
    if (!key.optIn) {
      parts.push(control);
      return;
    }
    more.append(control);
    if (record[k] !== empty[k]) more.open = true;
  });
  if (state.openMore.has(more.id)) more.open = true;
  more.addEventListener('toggle', () => {
    if (more.open) state.openMore.add(more.id);
    else state.openMore.delete(more.id);
  });
  parts.push(more);
  return parts;
}

function renderCol0() {
  const box = $('col0');
  box.replaceChildren();
  const legend = document.createElement('legend');
  legend.textContent = t.otherColumns;
  box.append(legend);
  box.append(...keyControls(0, 'col0', t.otherColumns));
}

function cell(field) {
  const td = document.createElement('td');
  const before = display().decode(field.before);
  const after = display().decode(field.after);
  const b = document.createElement('div');
  b.className = 'before';
  b.textContent = before;
  b.title = t.before;
  const a = document.createElement('div');
  a.className = 'after';
  a.title = t.after;
  for (const run of changedRuns(before, after)) {
    if (run.changed) {
      const mark = document.createElement('mark');
      mark.textContent = run.text;
      a.append(mark);
    } else {
      a.append(run.text);
    }
  }
  td.append(b, a);
  if (before !== after || field.before.length !== field.after.length) td.classList.add('changed');
  return td;
}

function renderTable() {
  const table = $('preview');
  table.replaceChildren();
  if (!state.sample) {
    $('empty').textContent = t.noFile;
    return;
  }
  const { header, rows } = state.hz.preview(state.sample, settingsBytes(), PREVIEW_ROWS, runOptions());
  const fields = rows.reduce((m, r) => Math.max(m, r.length), 0);
  // a line of thousands of fields would make a table no one can use
  const width = Math.min(fields, MAX_COLUMNS);
  $('empty').textContent = fields > width ? t.columnsCut(width, fields) : '';
  const changed = new Array(width).fill(0);
  const present = new Array(width).fill(0);
  const body = document.createElement('tbody');
  rows.forEach((row, r) => {
    const tr = document.createElement('tr');
    const isHeader = header && r === 0;
    if (isHeader) {
      tr.className = 'header-row';
      tr.title = t.headerRow;
    }
    row.slice(0, width).forEach((field, i) => {
      const td = cell(field);
      if (!isHeader) {
        present[i]++;
        if (td.classList.contains('changed')) changed[i]++;
      }
      tr.append(td);
    });
    for (let i = row.length; i < width; i++) tr.append(document.createElement('td'));
    body.append(tr);
  });
  const head = document.createElement('thead');
  const names = document.createElement('tr');
  const controls = document.createElement('tr');
  for (let i = 0; i < width; i++) {
    const n = i + 1;
    const th = document.createElement('th');
    th.scope = 'col';
    const title = document.createElement('span');
    title.className = 'col-title';
    title.textContent = t.column(n);
    const own = document.createElement('span');
    own.className = 'badge';
    own.textContent = n < state.columns.length ? t.ownSettings : t.asCol0;
    const count = document.createElement('span');
    count.className = 'count';
    count.id = `changes-${n}`;
    count.textContent = t.changes(changed[i], present[i]);
    th.append(title, own, count);
    names.append(th);
    const td = document.createElement('td');
    td.className = 'keys';
    td.append(...keyControls(n, `col${n}`, t.column(n)));
    controls.append(td);
  }
  head.append(names, controls);
  table.append(head, body);
}

// Rebuilds what shows the settings, keeping the focus on the same control.
function render() {
  const focused = document.activeElement && document.activeElement.id;
  $('separator').value = state.separate !== 0 ? '1' : '0';
  $('encoding').value = state.encoding === UTF8 ? String(UTF8) : '0';
  $('quoted').checked = state.quote !== 0;
  $('header').checked = state.header;
  $('lf').checked = state.lf;
  $('eol').value = state.eol;
  renderCommand();
  renderCol0();
  renderTable();
  if (focused && $(focused)) $(focused).focus();
}

// The whole lines at the start of the file (a cut line would preview wrong).
function wholeLines(bytes, complete) {
  if (complete) return bytes;
  for (let i = bytes.length - 1; i >= 0; i--) {
    if (bytes[i] === 0x0d || bytes[i] === 0x0a) return bytes.subarray(0, i + 1);
  }
  return bytes;
}

// Whether the start of a file is text: no NUL byte, and UTF-8 or code page
// 932 without many bytes that are no characters.
function looksLikeText(bytes) {
  if (bytes.includes(0)) return false;
  try {
    // stream: a character cut at the end of the sample is no error
    new TextDecoder('utf-8', { fatal: true }).decode(bytes, { stream: true });
    return true;
  } catch (e) {
    // not UTF-8: code page 932, if its characters hold
  }
  const text = decoders[0].decode(bytes);
  let bad = 0;
  for (const ch of text) if (ch === '\uFFFD') bad++;
  return bad <= Math.max(2, text.length / 100);
}

// Quoted fields: a field of the first lines starts with '"'.
function guessQuoted(bytes, separator) {
  let fieldStart = true, lines = 0;
  for (const b of bytes) {
    if (fieldStart && b === 0x22) return true;
    const lineEnd = b === 0x0d || b === 0x0a;
    if (lineEnd && ++lines > PREVIEW_ROWS) break;
    fieldStart = lineEnd || b === separator;
  }
  return false;
}

const DIGITS = /[0-9０-９]/;

// A header row: the first row's fields are all filled and hold no digit,
// while a column below it mostly holds digits.
function guessHeader(rows) {
  const decode = (bytes) => display().decode(bytes);
  if (rows.length < 2 || rows[0].length === 0) return false;
  const first = rows[0].map((f) => decode(f.before));
  if (first.some((text) => text === '' || DIGITS.test(text))) return false;
  const body = rows.slice(1).filter((row) => row.length);
  return first.some((_, i) => {
    const digits = body.filter((row) => row[i] && DIGITS.test(decode(row[i].before))).length;
    return body.length > 0 && digits * 2 > body.length;
  });
}

function guessSeparator(bytes) {
  let commas = 0, tabs = 0;
  for (const b of bytes) {
    if (b === 0x0d || b === 0x0a) break;
    if (b === 0x2c) commas++;
    else if (b === 0x09) tabs++;
  }
  return tabs > commas ? 0 : 1;
}

function forgetResult() {
  if (state.result) URL.revokeObjectURL(state.result);
  state.result = null;
  $('save').hidden = true;
  $('save').removeAttribute('href');
}

async function openFile(file) {
  if (!file) return;
  message('');
  forgetResult();
  $('status').textContent = '';
  let head;
  try {
    head = new Uint8Array(await file.slice(0, SAMPLE_BYTES).arrayBuffer());
  } catch (e) {
    message(t.readFailed(file.name, e.message));
    return;
  }
  state.file = null;
  state.sample = null;
  $('convert').disabled = true;
  $('file-info').textContent = '';
  if (file.size === 0) {
    message(t.emptyFile(file.name));
    render();
    return;
  }
  if (!looksLikeText(head)) {
    message(t.notText(file.name));
    render();
    return;
  }
  state.file = file;
  state.sample = wholeLines(head, file.size <= SAMPLE_BYTES);
  // what a loaded settings file says stays; the rest is guessed from the file
  const sniff = state.hz.sniff(head);
  if (!state.settingsName) {
    state.separate = guessSeparator(head);
    state.encoding = sniff.utf8 ? UTF8 : 0;
    state.quote = guessQuoted(head, state.separate !== 0 ? 0x2c : 0x09) ? 1 : 0;
  }
  state.lf = sniff.lfOnly;
  state.eol = '';
  state.header = false;
  state.header = guessHeader(state.hz.preview(state.sample, settingsBytes(), PREVIEW_ROWS, runOptions()).rows);
  const found = [state.encoding === UTF8 ? 'UTF-8' : 'Shift_JIS'];
  if (state.quote) found.push(t.quotedFound);
  if (state.header) found.push(t.headerFound);
  if (state.lf) found.push(t.lfFound);
  $('file-info').textContent = t.fileInfo(file.name, formatSize(file.size), found.join(', '));
  $('convert').disabled = false;
  prepareWorker();
  render();
}

async function loadSettings(file) {
  if (!file) return;
  message('');
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (e) {
    message(t.readFailed(file.name, e.message));
    return;
  }
  if (bytes.length > MAX_SETTINGS_BYTES || bytes.includes(0)) {
    message(t.notIniFile(file.name));
    return;
  }
  const info = state.hz.explainSettings(bytes);
  const values = [info.separate, info.colCount, info.quote, info.encoding, ...info.columns.flat()];
  if (values.every((v) => v.source === 'default')) {
    message(t.badSettings(file.name));
    return;
  }
  state.separate = info.separate.value;
  state.quote = info.quote.value;
  state.encoding = info.encoding.value;
  const given = (v) => v.source !== 'default' && v.source !== 'not-integer';
  state.columns = info.colCount.value < 0 ? [emptyRecord()]
    : info.columns.map((column) => column.map((v, i) => {
      const { kind } = state.keys[i];
      if (kind === 'text') return v.chars;
      return kind === 'bymark' && !given(v) ? null : v.value;
    }));
  state.loadedSettings = bytes;
  state.settingsName = file.name;
  const notIntegers = [];
  info.columns.forEach((column, k) => column.forEach((v, i) => {
    if (v.source === 'not-integer') notIntegers.push(`[Col ${k}] ${state.keys[i].key}=${v.text}`);
  }));
  for (const [name, v] of [['Separate', info.separate], ['ColCount', info.colCount],
    ['Quote', info.quote], ['Encoding', info.encoding]]) {
    if (v.source === 'not-integer') notIntegers.unshift(`[Common] ${name}=${v.text}`);
  }
  if (notIntegers.length) message(t.notIntegers(notIntegers.join(', ')), 'warning');
  else message(t.settingsLoaded(file.name), 'ok');
  $('remarks').hidden = !info.remarks;
  $('remarks-text').textContent = info.remarks;
  render();
}

function download(blob, name) {
  const a = document.createElement('a');
  const url = URL.createObjectURL(blob);
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function saveSettings() {
  const bytes = settingsIni();
  const base = state.file ? state.file.name.replace(/\.[^.]*$/, '') : 'settings';
  download(new Blob([bytes], { type: 'text/plain' }), state.settingsName || `${base}.ini`);
}

// A worker with its module loaded is kept ready, so that a conversion starts
// at once; each conversion uses one up (cancelling terminates it).
function takeWorker() {
  const worker = state.spareWorker || new Worker('worker.js', { type: 'module' });
  state.spareWorker = null;
  return worker;
}

function prepareWorker() {
  if (!state.spareWorker) state.spareWorker = new Worker('worker.js', { type: 'module' });
}

// cancelling: the worker may be amid writing a picked file.
function endConversion(cancelling = false) {
  const worker = state.worker;
  if (worker && cancelling && state.writing) {
    // let it discard the file it was writing (the picked file keeps its old
    // content), then end it
    worker.postMessage({ type: 'cancel' });
    setTimeout(() => worker.terminate(), 5000);
  } else if (worker) {
    worker.terminate();
  }
  state.worker = null;
  state.writing = false;
  prepareWorker();
  $('cancel').hidden = true;
  $('convert').disabled = !state.file;
  $('progress').hidden = true;
}

// Where the converted file goes: a file the user picks, written as it
// converts, where the browser offers that (memory then stays bounded on the
// output side too); otherwise a Blob offered for download afterwards. null
// when the user closed the picker.
async function destination(file) {
  if (!window.showSaveFilePicker) return { handle: undefined };
  try {
    return { handle: await window.showSaveFilePicker({ suggestedName: file.name }) };
  } catch (e) {
    if (e.name === 'AbortError') return null;
    throw e;
  }
}

async function convert() {
  if (!state.file) return;
  message('');
  forgetResult();
  const file = state.file;
  let target;
  try {
    target = await destination(file);
  } catch (e) {
    message(t.failed(e.message));
    return;
  }
  if (!target) return;
  const worker = takeWorker();
  state.worker = worker;
  state.writing = Boolean(target.handle);
  $('convert').disabled = true;
  $('cancel').hidden = false;
  $('progress').hidden = false;
  $('progress').value = 0;
  $('status').textContent = t.converting(0);
  $('status').dataset.state = 'running';
  worker.onmessage = ({ data }) => {
    if (state.worker !== worker) return;
    if (data.type === 'progress') {
      $('progress').value = data.done / data.total;
      $('status').textContent = t.converting(Math.floor((100 * data.done) / data.total));
    } else if (data.type === 'done') {
      endConversion();
      const status = $('status');
      if (data.blob) {
        state.result = URL.createObjectURL(data.blob);
        const save = $('save');
        save.href = state.result;
        save.download = file.name;
        save.textContent = t.save(file.name);
        save.hidden = false;
        save.focus();
        status.textContent = t.converted(formatSize(data.size), data.seconds.toFixed(2));
      } else {
        status.textContent = t.written(data.name, formatSize(data.size), data.seconds.toFixed(2));
        $('convert').focus();
      }
      status.dataset.state = 'done';
      status.dataset.seconds = String(data.seconds);
      status.dataset.size = String(data.size);
    } else {
      endConversion();
      message(t.failed(data.message));
      $('status').textContent = '';
      $('status').dataset.state = 'error';
    }
  };
  worker.onerror = (e) => {
    if (state.worker !== worker) return;
    endConversion();
    message(t.failed(e.message || 'worker'));
    $('status').dataset.state = 'error';
  };
  worker.postMessage({ file, settings: settingsBytes(), options: runOptions(), handle: target.handle });
}

function cancel() {
  endConversion(true);
  $('status').textContent = t.cancelled;
  $('status').dataset.state = 'cancelled';
  $('convert').focus();
}

// The same conversion on the command line, with the saved settings file.
function renderCommand() {
  const name = state.file ? state.file.name : 'FILE.csv';
  const ini = state.settingsName || `${name.replace(/\.[^.]*$/, '')}.ini`;
  const flags = [];
  if (state.lf) flags.push('--lf');
  if (state.eol) flags.push(`--eol=${state.eol}`);
  if (state.header) flags.push('--header');
  $('command').textContent = `hanzen convert ${name} OUT.csv --settings ${ini} ${flags.join(' ')}`.trim();
}

function setWords() {
  document.title = t.title;
  $('title').textContent = t.title;
  $('tagline').textContent = t.tagline;
  $('privacy').textContent = t.privacy;
  $('file-label').textContent = t.openLabel;
  $('drop-hint').textContent = t.dropHint;
  $('separator-label').textContent = t.separator;
  $('separator').replaceChildren(new Option(t.comma, '1'), new Option(t.tab, '0'));
  $('encoding-label').textContent = t.encoding;
  $('encoding').replaceChildren(new Option('Shift_JIS (CP932)', '0'), new Option('UTF-8', String(UTF8)));
  $('quoted-label').textContent = t.quoted;
  $('header-label').textContent = t.header;
  $('lf-label').textContent = t.lf;
  $('eol-label').textContent = t.eol;
  $('eol').replaceChildren(new Option(t.eolAuto, ''), new Option('CR LF', 'crlf'), new Option('LF', 'lf'));
  $('eol').options[0].title = t.eolAutoTitle;
  $('command-label').textContent = t.commandLine;
  $('preset-label').textContent = t.preset;
  $('preset').replaceChildren(new Option(t.presetNone, ''),
    ...state.presets.map((p) => {
      const option = new Option(p.name, p.name);
      option.title = p.summary;
      return option;
    }));
  $('apply-preset').textContent = t.applyPreset;
  $('load-ini').textContent = t.loadIni;
  $('save-ini').textContent = t.saveIni;
  $('remarks-title').textContent = t.remarks;
  document.querySelector('.table-wrap').setAttribute('aria-label', t.previewLabel);
  $('convert').textContent = t.convert;
  $('cancel').textContent = t.cancel;
}

function wire() {
  $('file').addEventListener('change', (e) => openFile(e.target.files[0]));
  $('settings-file').addEventListener('change', (e) => {
    loadSettings(e.target.files[0]);
    e.target.value = '';
  });
  const drop = $('drop');
  drop.addEventListener('dragover', (e) => {
    e.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    openFile(e.dataTransfer.files[0]);
  });
  $('separator').addEventListener('change', (e) => {
    state.separate = Number(e.target.value);
    edited();
  });
  $('encoding').addEventListener('change', (e) => {
    state.encoding = Number(e.target.value);
    edited();
  });
  $('quoted').addEventListener('change', (e) => {
    state.quote = e.target.checked ? 1 : 0;
    edited();
  });
  // run options: no settings change
  for (const id of ['header', 'lf']) {
    $(id).addEventListener('change', (e) => {
      state[id] = e.target.checked;
      render();
    });
  }
  $('eol').addEventListener('change', (e) => {
    state.eol = e.target.value;
    render();
  });
  $('apply-preset').addEventListener('click', () => {
    const preset = state.presets.find((p) => p.name === $('preset').value);
    if (!preset) return;
    state.columns = state.columns.map(() => preset.values.slice());
    edited();
  });
  $('save-ini').addEventListener('click', saveSettings);
  $('convert').addEventListener('click', convert);
  $('cancel').addEventListener('click', cancel);
}

async function start() {
  try {
    state.hz = await loadHanzen();
  } catch (e) {
    message(t.moduleFailed(e.message));
    return;
  }
  ({ keys: state.keys, presets: state.presets } = state.hz.keys());
  state.columns = [emptyRecord()];
  setWords();
  wire();
  render();
  document.body.dataset.ready = 'true';
}

start();
