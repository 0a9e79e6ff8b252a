// The program editor: CodeMirror 6 with the assembly language's colours, line
// numbers, breakpoints in the gutter, the line that failed to assemble marked,
// and a badge on each line that is in a pipeline stage.

import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { HighlightStyle, StreamLanguage, syntaxHighlighting } from '@codemirror/language';
import {
  Annotation,
  EditorState,
  RangeSet,
  RangeSetBuilder,
  StateEffect,
  StateField,
  type Transaction,
} from '@codemirror/state';
import {
  Decoration,
  type DecorationSet,
  EditorView,
  GutterMarker,
  gutter,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
} from '@codemirror/view';
import { tags } from '@lezer/highlight';
import type { LineEdit } from './protocol';
import instructionSet from '../../src/assembler/InstructionSet.h';

// The mnemonics that colour the editor: the assembler's own table, read from
// its header when the page is built, so that the two cannot drift apart. They
// are lower case, as the assembler takes them ("ADD" is not coloured).
const MNEMONICS = new Set([...instructionSet.matchAll(/\{"([a-z]+)", Form::/g)].map((m) => m[1]));

// Tokens: comments (#), labels (name:), directives (.org), mnemonics,
// registers (%r5), numbers, strings, and the 32-digit lines of a listing.
const assembly = StreamLanguage.define<{ start: boolean }>({
  name: 'velatrix-assembly',
  startState: () => ({ start: true }),
  token(stream, state) {
    if (stream.sol()) state.start = true;
    if (stream.eatSpace()) return null;
    if (stream.match(/^#.*/)) return 'comment';
    if (stream.sol() && stream.match(/^[01]{32}\s*$/)) return 'meta';
    if (stream.match(/^"(?:[^"\\]|\\.)*"?/)) return 'string';
    if (stream.match(/^\.[A-Za-z]+/)) return 'keyword';
    if (stream.match(/^%r\d+/)) return 'variableName';
    if (stream.match(/^-?(0x[0-9A-Fa-f]+|\d+)/)) return 'number';
    const word = stream.match(/^[A-Za-z_][\w.]*/) as RegExpMatchArray | null;
    if (word) {
      if (stream.peek() === ':') {
        stream.next();
        return 'labelName';
      }
      if (state.start && MNEMONICS.has(word[0])) {
        state.start = false;
        return 'operatorKeyword';
      }
      state.start = false;
      return 'labelName';
    }
    stream.next();
    return null;
  },
  languageData: { commentTokens: { line: '#' } },
});

const colours = HighlightStyle.define([
  { tag: tags.comment, class: 'tok-comment' },
  { tag: tags.keyword, class: 'tok-directive' },
  { tag: tags.operatorKeyword, class: 'tok-mnemonic' },
  { tag: tags.variableName, class: 'tok-register' },
  { tag: tags.number, class: 'tok-number' },
  { tag: tags.string, class: 'tok-string' },
  { tag: tags.labelName, class: 'tok-label' },
  { tag: tags.meta, class: 'tok-listing' },
]);

// --- breakpoints -------------------------------------------------------------

const toggleBreakpoint = StateEffect.define<number>(); // a document position on the line
const setBreakpoints = StateEffect.define<number[]>(); // 0-based lines

class BreakpointMarker extends GutterMarker {
  override toDOM() {
    const dot = document.createElement('span');
    dot.className = 'breakpoint-dot';
    dot.textContent = '●';
    dot.setAttribute('aria-label', 'breakpoint');
    return dot;
  }
}
const breakpointMarker = new BreakpointMarker();

const breakpointField = StateField.define<RangeSet<GutterMarker>>({
  create: () => RangeSet.empty,
  update(set, tr) {
    set = set.map(tr.changes);
    for (const effect of tr.effects) {
      if (effect.is(toggleBreakpoint)) {
        const line = tr.state.doc.lineAt(effect.value);
        let has = false;
        set.between(line.from, line.from, () => {
          has = true;
        });
        set = has
          ? set.update({ filter: (from) => from !== line.from })
          : set.update({ add: [breakpointMarker.range(line.from)] });
      } else if (effect.is(setBreakpoints)) {
        const builder = new RangeSetBuilder<GutterMarker>();
        for (const n of [...new Set(effect.value)].sort((a, b) => a - b)) {
          if (n >= 0 && n < tr.state.doc.lines) {
            const from = tr.state.doc.line(n + 1).from;
            builder.add(from, from, breakpointMarker);
          }
        }
        set = builder.finish();
      }
    }
    return set;
  },
});

const breakpointGutter = gutter({
  class: 'cm-breakpoint-gutter',
  markers: (view) => view.state.field(breakpointField),
  initialSpacer: () => breakpointMarker,
  domEventHandlers: {
    mousedown(view, line) {
      view.dispatch({ effects: toggleBreakpoint.of(line.from) });
      return true;
    },
  },
});

// --- the error line and the stage badges ---------------------------------------

const setErrorLine = StateEffect.define<number | null>(); // 0-based line
const errorField = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(set, tr) {
    // Marked until the text next changes, as in the desktop program.
    if (tr.docChanged) set = Decoration.none;
    for (const effect of tr.effects) {
      if (effect.is(setErrorLine)) {
        if (effect.value === null || effect.value >= tr.state.doc.lines) set = Decoration.none;
        else {
          const from = tr.state.doc.line(effect.value + 1).from;
          set = Decoration.set([Decoration.line({ class: 'cm-error-line', attributes: { 'aria-invalid': 'true' } }).range(from)]);
        }
      }
    }
    return set;
  },
  provide: (field) => EditorView.decorations.from(field),
});

const STAGES = ['IF', 'ID', 'EX', 'MEM', 'WB'];

class StageBadges extends GutterMarker {
  constructor(readonly names: string[]) {
    super();
  }
  override eq(other: StageBadges) {
    return other.names.join() === this.names.join();
  }
  override toDOM() {
    const span = document.createElement('span');
    span.className = 'stage-badges';
    for (const name of this.names) {
      const badge = document.createElement('span');
      badge.className = `stage-badge stage-${name}`;
      badge.textContent = name;
      span.appendChild(badge);
    }
    span.title = `in ${this.names.join(', ')}`;
    return span;
  }
}

// The badges of the lines in each stage, in a gutter of their own beside
// the line numbers: they never cover the text or fall outside the editor.
const setStages = StateEffect.define<(number | null)[]>();
const stageField = StateField.define<RangeSet<GutterMarker>>({
  create: () => RangeSet.empty,
  update(set, tr) {
    set = set.map(tr.changes);
    for (const effect of tr.effects) {
      if (!effect.is(setStages)) continue;
      const byLine = new Map<number, string[]>();
      effect.value.forEach((line, stage) => {
        if (line === null || line >= tr.state.doc.lines) return;
        byLine.set(line, [...(byLine.get(line) ?? []), STAGES[stage]]);
      });
      const builder = new RangeSetBuilder<GutterMarker>();
      for (const line of [...byLine.keys()].sort((a, b) => a - b)) {
        const from = tr.state.doc.line(line + 1).from;
        builder.add(from, from, new StageBadges(byLine.get(line)!));
      }
      set = builder.finish();
    }
    return set;
  },
});

const stageGutter = gutter({
  class: 'cm-stage-gutter',
  markers: (view) => view.state.field(stageField),
  initialSpacer: () => new StageBadges(['MEM', 'WB']),
});

// Screen readers hear the stages with the line.
const stageLabels = EditorView.decorations.compute([stageField], (state) => {
  const builder = new RangeSetBuilder<Decoration>();
  state.field(stageField).between(0, state.doc.length, (from, _to, marker) => {
    const names = (marker as StageBadges).names.join(', ');
    builder.add(from, from, Decoration.line({ attributes: { 'aria-description': `in ${names}` } }));
  });
  return builder.finish();
});

// Marks the transaction of setText: a program shown, not an edit.
const replacedText = Annotation.define<boolean>();

const blank = (text: string) => /^\s*$/.test(text);

// A change of the text as line edits for the core's line map. A line keeps
// its identity when the change only adds to it or cuts its end; when the
// change starts in its leading blanks and the inserted text ends in a line
// of blanks (a line inserted above it, Enter at its start, the line deleted
// whole), the line's own text moves and the edit counts from the line itself.
export function lineEdits(tr: Transaction): LineEdit[] {
  const before = tr.startState.doc;
  if (tr.annotation(replacedText)) return [{ at: 0, removed: before.lines, inserted: tr.state.doc.lines }];
  const edits: LineEdit[] = [];
  tr.changes.iterChanges((fromA, toA, fromB, _toB, inserted) => {
    const first = before.lineAt(fromA);
    const last = before.lineAt(toA);
    const removed = last.number - first.number;
    const added = inserted.lines - 1;
    const head = first.text.slice(0, fromA - first.from);
    const tail = inserted.line(inserted.lines).text;
    const moves = blank(head) && blank(tail) && blank(last.text.slice(0, toA - last.from));
    const at = tr.state.doc.lineAt(fromB).number - 1 + (moves ? 0 : 1);
    if (removed > 0 || added > 0) edits.push({ at, removed, inserted: added });
  });
  return edits;
}

export interface ProgramEditor {
  view: EditorView;
  text(): string;
  setText(text: string): void;
  append(text: string): void;
  // Replaces the text from `from` (a character offset) to the end.
  replaceFrom(from: number, text: string): void;
  breakpointLines(): number[];
  setBreakpointLines(lines: number[]): void;
  markError(line: number | null): void;
  showStages(lines: (number | null)[]): void;
  goToLine(line: number): void;
}

// `onChange(userEdit, replacedAll)` follows every change of the text or the
// breakpoints but setText: `userEdit` when the student made it (typing,
// paste, undo, a breakpoint), not when the page did (the listing that
// Assemble appends); `replacedAll` when the student replaced the whole text.
// `onLines` gets every change of the text as line edits (lineEdits).
export function createEditor(
  parent: HTMLElement,
  text: string,
  onChange: (userEdit: boolean, replacedAll: boolean) => void,
  onLines: (edits: LineEdit[]) => void,
): ProgramEditor {
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: text,
      extensions: [
        breakpointField,
        breakpointGutter,
        lineNumbers(),
        stageField,
        stageGutter,
        stageLabels,
        highlightActiveLineGutter(),
        highlightActiveLine(),
        history(),
        assembly,
        syntaxHighlighting(colours),
        errorField,
        keymap.of([
          // Tab moves focus on Escape first (CodeMirror's own accessibility rule).
          indentWithTab,
          {
            key: 'Mod-F9',
            run: (v) => {
              v.dispatch({ effects: toggleBreakpoint.of(v.state.selection.main.head) });
              return true;
            },
          },
          ...defaultKeymap,
          ...historyKeymap,
        ]),
        EditorView.contentAttributes.of({ 'aria-label': 'Program source', tabindex: '0' }),
        EditorView.updateListener.of((update) => {
          const edits = update.transactions.flatMap((t) => (t.docChanged ? lineEdits(t) : []));
          if (edits.length > 0) onLines(edits);
          const changes = update.transactions.filter(
            (t) => !t.annotation(replacedText) && (t.docChanged || t.effects.some((e) => e.is(toggleBreakpoint))),
          );
          if (changes.length === 0) return;
          const byUser = changes.some(
            (t) =>
              t.effects.some((e) => e.is(toggleBreakpoint)) ||
              ['input', 'delete', 'undo', 'redo', 'move'].some((event) => t.isUserEvent(event)),
          );
          // The whole text replaced by the student (select all, then type or paste).
          const replacedAll =
            byUser &&
            changes.some((t) => {
              let whole = false;
              t.changes.iterChangedRanges((fromA, toA) => {
                whole ||= fromA === 0 && toA === t.startState.doc.length && toA > 0;
              });
              return whole;
            });
          onChange(byUser, replacedAll);
        }),
      ],
    }),
  });
  return {
    view,
    text: () => view.state.doc.toString(),
    setText(next: string) {
      view.dispatch({
        changes: { from: 0, to: view.state.doc.length, insert: next },
        effects: setStages.of([]),
        annotations: [replacedText.of(true)],
      });
    },
    append(more: string) {
      const end = view.state.doc.length;
      view.dispatch({ changes: { from: end, insert: more }, selection: { anchor: end + more.length }, scrollIntoView: true });
    },
    replaceFrom(from: number, more: string) {
      const start = Math.min(from, view.state.doc.length);
      view.dispatch({
        changes: { from: start, to: view.state.doc.length, insert: more },
        selection: { anchor: start + more.length },
        scrollIntoView: true,
      });
    },
    breakpointLines() {
      const lines: number[] = [];
      view.state.field(breakpointField).between(0, view.state.doc.length, (from) => {
        lines.push(view.state.doc.lineAt(from).number - 1);
      });
      return lines;
    },
    setBreakpointLines(lines: number[]) {
      view.dispatch({ effects: setBreakpoints.of(lines) });
    },
    markError(line: number | null) {
      view.dispatch({ effects: setErrorLine.of(line) });
      if (line !== null && line < view.state.doc.lines) {
        const from = view.state.doc.line(line + 1).from;
        view.dispatch({ selection: { anchor: from }, scrollIntoView: true });
      }
    },
    showStages(lines: (number | null)[]) {
      view.dispatch({ effects: setStages.of(lines) });
    },
    goToLine(line: number) {
      if (line < 0 || line >= view.state.doc.lines) return;
      const from = view.state.doc.line(line + 1).from;
      view.dispatch({ selection: { anchor: from }, scrollIntoView: true });
    },
  };
}
