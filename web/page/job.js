// One job of a worker: the dump, a verification or a fix. While it runs,
// the worker's messages go to onMessage; it ends once, by end(), or by
// onFail with what went wrong: the worker's own error ({ error }, its
// message), a message that could not be read ({ unreadable: true }), or,
// for a job that watches, silence longer than kSilence ({ silent: true }):
// a worker the browser ended for lack of memory says nothing more.
const kSilence = 60000;  // ms without a word after which a watched worker is taken for dead

export class WorkerJob {
  constructor(worker, { onMessage, onFail, watch }) {
    this.worker = worker;
    this.ended = false;
    this.lastWord = performance.now();
    const failed = (why) => {
      if (this.ended) return;
      this.end();
      onFail(why);
    };
    worker.onmessage = (event) => {
      if (this.ended) return;
      this.lastWord = performance.now();
      onMessage(event.data);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      failed({ error: event.message || '' });
    };
    worker.onmessageerror = () => failed({ unreadable: true });
    this.watchdog = watch
      ? setInterval(() => { if (performance.now() - this.lastWord > kSilence) failed({ silent: true }); }, 1000)
      : 0;
  }

  post(message) { this.worker.postMessage(message); }

  // Ends the job: the worker is terminated and says no more.
  end() {
    if (this.ended) return;
    this.ended = true;
    clearInterval(this.watchdog);
    this.worker.terminate();
  }
}
