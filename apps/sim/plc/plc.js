#!/usr/bin/env node
// The PLC of an "Asuan" conveyor: an OPC UA server (security None, anonymous)
// with the station's tags, playing the reading handshake:
//   station writes DSR "1"  -> the PLC puts the next box's raw reading into the
//   32 data tags (one character code per tag: 16-bit integer registers, 0 when
//   unused, as PLCs keep them; or, with --data-type string, decimal text,
//   empty when unused) and sets DTR 1 -> the station reads, writes DSR 0 and
//   DTR 0 -> the PLC waits for DSR 1 again.
// Readings come from --reading (cycled) or from a feed program that prints
// one reading per line each time it reads a line (vorka_sim readings).
// One report line per event on stdout ("plc: ...").
"use strict";
const { spawn } = require("child_process");
const path = require("path");
const os = require("os");
const readline = require("readline");
const {
  OPCUAServer, OPCUACertificateManager, Variant, DataValue, DataType, StatusCodes, MessageSecurityMode, SecurityPolicy,
} = require("node-opcua");

const USO = `usage: plc.js [options]
  --listen HOST:PORT   where to listen (127.0.0.1:4840; port 0 = any free port)
  --dsr NAME           DSR tag, written by the station (Esteira.DSR)
  --dtr NAME           DTR tag, set by the PLC, cleared by the station (Esteira.DTR)
  --data NAME          data tags NAME[0] ... NAME[31] (Esteira.Dados)
  --data-type T        int16 (16-bit registers, 0 when unused) or string (int16)
  --reading TEXT       a raw reading (repeatable; cycled)
  --feed CMD           program printing one reading per line it is asked for
  --interval-ms N      wait after DSR 1 before the reading is ready (0)
  --hold-ms N          a reading not taken in N ms is replaced by the next (0 = wait)
  --skip NAME          leave a tag out (repeatable; to play a misconfigured PLC)
  --stuck NAME=VALUE   a data tag that always holds VALUE (repeatable)
  --slow NAME          while a reading is ready, reads of NAME are answered
                       only after 5 s (repeatable; a register served too late)
  --drop-handshake N   the station's DSR 0 and DTR 0 of the first N readings
                       are lost (the values stay; the write is acknowledged)
  --count N            readings to give, then none (0 = no end)
  --times              each report line starts with a clock in ms
  --pki DIR            certificate folder ($TMPDIR/vorka-plc-pki)`;

function opcoes(argv) {
  const o = { listen: "127.0.0.1:4840", dsr: "Esteira.DSR", dtr: "Esteira.DTR", data: "Esteira.Dados",
    readings: [], feed: "", intervalMs: 0, holdMs: 0, skip: [], count: 0, times: false, pki: path.join(os.tmpdir(), "vorka-plc-pki"),
    dataType: "int16", stuck: new Map(), slow: [], dropHandshake: 0 };
  for (let i = 2; i < argv.length; i++) {
    const a = argv[i], v = () => { if (i + 1 >= argv.length) throw new Error(`${a} needs a value`); return argv[++i]; };
    switch (a) {
      case "--listen": o.listen = v(); break;
      case "--dsr": o.dsr = v(); break;
      case "--dtr": o.dtr = v(); break;
      case "--data": o.data = v(); break;
      case "--reading": o.readings.push(v()); break;
      case "--feed": o.feed = v(); break;
      case "--interval-ms": o.intervalMs = Math.max(0, parseInt(v(), 10) || 0); break;
      case "--hold-ms": o.holdMs = Math.max(0, parseInt(v(), 10) || 0); break;
      case "--skip": o.skip.push(v()); break;
      case "--data-type": {
        o.dataType = v();
        if (o.dataType !== "int16" && o.dataType !== "string") throw new Error(`--data-type: int16 or string`);
        break;
      }
      case "--stuck": {
        const t = v(), i = t.indexOf("=");
        if (i <= 0) throw new Error(`--stuck needs NAME=VALUE`);
        o.stuck.set(t.slice(0, i), t.slice(i + 1));
        break;
      }
      case "--slow": o.slow.push(v()); break;
      case "--drop-handshake": o.dropHandshake = Math.max(0, parseInt(v(), 10) || 0); break;
      case "--count": o.count = Math.max(0, parseInt(v(), 10) || 0); break;
      case "--times": o.times = true; break;
      case "--pki": o.pki = v(); break;
      case "--help": case "-h": console.log(USO); process.exit(0); break;
      default: throw new Error(`unknown option ${a}\n${USO}`);
    }
  }
  return o;
}

const TAGS_DADOS = 32;
let comRelogio = false;
const relato = (s) => process.stdout.write(comRelogio
  ? `plc: ${(Number(process.hrtime.bigint()) / 1e6).toFixed(3)} ${s}\n` : `plc: ${s}\n`);

// Readings: a fixed list, or a feed program asked for one line at a time.
class Fonte {
  constructor(o) {
    this.lista = o.readings;
    this.indice = 0;
    this.pendentes = [];
    if (o.feed) {
      this.filho = spawn("/bin/sh", ["-c", o.feed], { stdio: ["pipe", "pipe", "inherit"] });
      this.filho.on("exit", (c) => relato(`feed ended (${c})`));
      readline.createInterface({ input: this.filho.stdout }).on("line", (l) => {
        const r = this.pendentes.shift();
        if (r) r(l.trim());
      });
    }
  }
  proxima() {
    if (this.filho) {
      return new Promise((resolve) => {
        this.pendentes.push(resolve);
        this.filho.stdin.write("next\n");
      });
    }
    if (!this.lista.length) return Promise.resolve("");
    const r = this.lista[this.indice % this.lista.length];
    this.indice++;
    return Promise.resolve(r);
  }
  fechar() { if (this.filho) this.filho.kill(); }
}

async function main() {
  const o = opcoes(process.argv);
  comRelogio = o.times;
  const [host, portaTexto] = o.listen.includes(":") ? o.listen.split(/:(?=[^:]*$)/) : ["127.0.0.1", o.listen];
  const certificados = new OPCUACertificateManager({ rootFolder: o.pki, automaticallyAcceptUnknownCertificate: true });
  const servidor = new OPCUAServer({
    port: parseInt(portaTexto, 10) || 0,
    host,
    hostname: host,
    securityPolicies: [SecurityPolicy.None],
    securityModes: [MessageSecurityMode.None],
    allowAnonymous: true,
    serverCertificateManager: certificados,
    buildInfo: { productName: "vorka PLC simulator" },
  });
  await servidor.initialize();
  const ns = servidor.engine.addressSpace.getOwnNamespace();
  const esteira = ns.addObject({ organizedBy: servidor.engine.addressSpace.rootFolder.objects, browseName: "Esteira",
    nodeId: "s=Esteira" });
  const valores = new Map();
  const aoEscrever = new Map();
  let estado = "idle";   // idle -> preparing -> ready -> idle
  function tag(nome, tipo, inicial) {
    if (o.skip.includes(nome)) return;
    valores.set(nome, inicial);
    const variante = () => new Variant({ dataType: tipo, value: valores.get(nome) });
    const set = (v) => {
      const f = aoEscrever.get(nome);
      // A handler may drop the write: the value stays as it was.
      if (f && f(v.value) === false) return StatusCodes.Good;
      valores.set(nome, v.value);
      return StatusCodes.Good;
    };
    const value = o.slow.includes(nome)
      ? {
        refreshFunc: (cb) => {
          const responder = () => cb(null, new DataValue({ value: variante(), statusCode: StatusCodes.Good,
            sourceTimestamp: new Date() }));
          if (estado === "ready") setTimeout(responder, 5000);
          else responder();
        },
        set,
      }
      : { get: variante, set };
    ns.addVariable({
      componentOf: esteira, browseName: nome, nodeId: `s=${nome}`, dataType: tipo, minimumSamplingInterval: 100, value,
    });
  }
  tag(o.dsr, DataType.Int16, 0);
  tag(o.dtr, DataType.Int16, 0);
  const inteiros = o.dataType === "int16";
  const semDado = inteiros ? 0 : "";
  for (let i = 0; i < TAGS_DADOS; i++) {
    const n = `${o.data}[${i}]`;
    const preso = o.stuck.get(n);
    tag(n, inteiros ? DataType.Int16 : DataType.String,
      preso === undefined ? semDado : (inteiros ? (parseInt(preso, 10) || 0) : preso));
  }

  // ---- handshake ----
  const fonte = new Fonte(o);
  let retencao = null;
  let dadas = 0;
  const dsr = () => Number(valores.get(o.dsr)) === 1;
  async function preparar() {
    if (o.count && dadas >= o.count) { estado = "done"; relato(`${dadas} readings given, done`); return; }
    estado = "preparing";
    if (o.intervalMs) await new Promise((r) => setTimeout(r, o.intervalMs));
    const leitura = await fonte.proxima();
    if (!leitura) { relato("no reading available"); estado = "idle"; setTimeout(verificar, 1000); return; }
    for (let i = 0; i < TAGS_DADOS; i++) {
      const n = `${o.data}[${i}]`;
      if (!valores.has(n) || o.stuck.has(n)) continue;
      const codigo = leitura.charCodeAt(i);
      valores.set(n, i < leitura.length ? (inteiros ? codigo : String(codigo)) : semDado);
    }
    valores.set(o.dtr, 1);
    estado = "ready";
    dadas++;
    relato(`ready ${leitura}`);
    if (o.holdMs) {
      retencao = setTimeout(() => {
        if (estado !== "ready") return;
        // As a PLC does: DTR down before the data change, so a station
        // that is reading never gets half of one box and half of the next.
        estado = "preparing";
        valores.set(o.dtr, 0);
        relato("reading not taken; next");
        // Long enough that a station which saw DTR 1 just before has read
        // all the tags before any of them changes, even on a busy machine.
        setTimeout(preparar, 3000);
      }, o.holdMs);
    }
  }
  function verificar() {
    if (estado === "idle" && dsr() && Number(valores.get(o.dtr)) !== 1) preparar();
  }
  // The station's handshake of a reading lost on the way (a network blip):
  // DSR 0 and DTR 0 while a reading is ready, for the first N readings.
  let perdas = o.dropHandshake;
  const perdida = (nome, v) => {
    if (perdas <= 0 || estado !== "ready" || Number(v) !== 0) return false;
    relato(`${nome} 0 lost`);
    if (nome === "DTR") perdas--;
    return true;
  };
  aoEscrever.set(o.dsr, (v) => {
    if (perdida("DSR", v)) return false;
    valores.set(o.dsr, v);
    relato(`DSR ${Number(v)}`);
    verificar();
  });
  aoEscrever.set(o.dtr, (v) => {
    if (perdida("DTR", v)) return false;
    valores.set(o.dtr, v);
    relato(`DTR ${Number(v)}`);
    if (Number(v) !== 1 && estado === "ready") {
      if (retencao) clearTimeout(retencao);
      estado = "idle";
      verificar();
    }
  });

  await servidor.start();
  const porta = servidor.endpoints[0].port;
  relato(`listening on opc.tcp://${host}:${porta}`);
  const fim = async () => {
    fonte.fechar();
    await servidor.shutdown(0);
    process.exit(0);
  };
  process.on("SIGTERM", fim);
  process.on("SIGINT", fim);
}

main().catch((e) => {
  process.stderr.write(`plc: ${e.message}\n`);
  process.exit(1);
});
