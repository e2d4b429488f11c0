// The findings panel: what is wrong with the file whose map is shown, one
// child per finding in file order, as tarvok-check says it. Notes are
// set apart by their style; a click on a finding picks its place.
const kSeverityClass = { error: 'finding-error', note: 'finding-note' };

export class FindingsPanel {
  // element: #findings; onPick(offset): a finding was clicked; onVerify():
  // #verify was clicked, to verify the CRC-32s of the file shown or to
  // cancel that.
  constructor(element, onPick, onVerify) {
    this.element = element;
    this.verifying = false;
    element.addEventListener('click', (event) => {
      if (event.target.id === 'verify') return onVerify();
      const child = event.target.closest('#findings > [data-offset]');
      if (child) onPick(Number(child.dataset.offset));
    });
  }

  /** Shows the findings of a file's places (null: none yet). */
  show(places) {
    const parts = [];
    const findings = places?.findings;
    if (!findings) {
      this.element.replaceChildren();
      return;
    }
    for (const finding of findings) parts.push(this.child(finding));
    if (findings.length === 0) parts.push(this.line('finding-none', 'No findings: nothing is wrong with this file.'));
    if (findings.some((f) => f.kind === 'unknown-size')) {
      parts.push(this.line('finding-note', 'A live recording writes its sizes as unknown, for it cannot know them ' +
        'while it records; players need them, or Cues, to seek.'));
    }
    if (!places.verified) {
      const line = this.line('finding-note', 'CRC-32s were not verified: the file is over 256 MiB, and verifying ' +
        'them reads every byte. ');
      const button = document.createElement('button');
      button.id = 'verify';
      button.textContent = this.verifying ? 'Cancel' : 'Verify CRC-32s';
      line.appendChild(button);
      parts.push(line);
    }
    this.element.replaceChildren(...parts);
  }

  child(finding) {
    const div = document.createElement('div');
    div.className = kSeverityClass[finding.severity] ?? '';
    div.dataset.kind = finding.kind;
    div.dataset.severity = finding.severity;
    div.dataset.offset = finding.offset;
    if (finding.time !== null) div.dataset.time = finding.time;
    if (finding.resume !== null) div.dataset.resume = finding.resume;
    div.textContent = `${finding.severity} at ${finding.offset.toLocaleString('en')}: ${finding.message}`;
    return div;
  }

  line(className, text) {
    const div = document.createElement('div');
    div.className = className;
    div.textContent = text;
    return div;
  }
}
