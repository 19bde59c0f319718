#!/usr/bin/env python3
"""Spoolhub's programs against the libcups floor, in one run.

Runs inside tests/cups/with-private-cups (CUPS_SERVER, SPOOLHUB_SINK_ROOT) with
a raw queue; every job counts once the queue's sink has stored it. The floor is
spoolhub_floor_bench: libcups's four calls of a RAW job on a kept connection,
for the same jobs. Each figure is printed as a ratio to the floor measured
beside it (median, and the spread over the repeats). Prints; asserts nothing.

  contra_piso.py BUILD_DIR [--queue Bench] [--only NAME,...] [--repeats N] [--tickets N]
                 [--service PROGRAM] [--window PROGRAM]

Measures (--only; names it does not know are other benchmarks' and skipped):
latency (2 KiB tickets one at a time, service and window, with the CPU each
program spends per job), wakeups (the service's wake-ups per second with 1,000
idle connections), gib (one 1 GiB job), mib50 (50 jobs of 50 MiB sent one
after another). A new measure is a function in MEDIDAS.
"""
import argparse
import glob
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

TICKET = bytes(i * 7 % 256 for i in range(2048))
CLK = os.sysconf("SC_CLK_TCK")


def chegados(pasta):
    """Jobs the sink has stored so far (a job's file appears once complete)."""
    return len(glob.glob(os.path.join(pasta, "*.bin")))


def aguardar_chegada(pasta, quantos, prazo=300.0):
    limite = time.monotonic() + prazo
    while chegados(pasta) < quantos:
        if time.monotonic() > limite:
            raise SystemExit("the sink did not receive job %d" % quantos)
        time.sleep(0.0002)


def esvaziar(pasta):
    for nome in glob.glob(os.path.join(pasta, "*.bin")):
        os.remove(nome)


def cpu_ms(pid):
    """CPU (user + system) of a whole process so far, in ms."""
    with open("/proc/%d/stat" % pid) as f:
        campos = f.read().rsplit(")", 1)[1].split()
    return (int(campos[11]) + int(campos[12])) * 1000.0 / CLK


def trocas_de_contexto(pid):
    """Context switches of all the process's threads so far."""
    total = 0
    for status in glob.glob("/proc/%d/task/*/status" % pid):
        try:
            with open(status) as f:
                for linha in f:
                    if linha.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(linha.split()[1])
        except FileNotFoundError:
            pass  # a thread that just ended
    return total


class Programa:
    """spoolhub-service or the window program, alone in a folder with one
    mapping of a free port to the queue; ended with the with statement."""

    def __init__(self, binario, fila, nome):
        self.nome = nome
        self.pasta = tempfile.mkdtemp(prefix="spoolhub-piso-")
        destino = os.path.join(self.pasta, os.path.basename(binario))
        shutil.copy(binario, destino)
        ambiente = dict(os.environ)
        for var in ("XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"):
            caminho = os.path.join(self.pasta, var.lower())
            os.makedirs(caminho, mode=0o700)
            ambiente[var] = caminho
        ambiente["QT_QPA_PLATFORM"] = "offscreen"
        ambiente["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent"
        # A port free a moment ago may be taken by then (an outgoing
        # connection's): tried again on another.
        for _ in range(5):
            if self.iniciar(destino, fila, ambiente):
                return
        with open(os.path.join(self.pasta, "saida.txt")) as f:
            raise SystemExit("%s did not start listening:\n%s" % (nome, f.read()))

    def iniciar(self, destino, fila, ambiente):
        # Below the ephemeral range: no outgoing connection (an earlier
        # measure's, still closing) can hold it.
        self.porta = int(subprocess.check_output(
            [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "free-port")],
            text=True))
        with open(os.path.join(self.pasta, "spoolhub.ini"), "w") as f:
            f.write("[Geral]\nIniciarWindows=0\nIniciarServicos=1\nTamanhoMaximoTrabalhoMB=2048\n"
                    "[Impressora_0]\nPorta=%d\nNomeImpressora=%s\nDescricao=Bench\nAtivo=1\n"
                    % (self.porta, fila))
        self.saida = open(os.path.join(self.pasta, "saida.txt"), "w")
        self.processo = subprocess.Popen([destino], cwd=self.pasta, env=ambiente,
                                         stdin=subprocess.DEVNULL, stdout=self.saida,
                                         stderr=subprocess.STDOUT)
        limite = time.monotonic() + 60
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.porta), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > limite or self.processo.poll() is not None:
                    self.processo.kill()
                    self.processo.wait()
                    self.saida.close()
                    return False
                time.sleep(0.05)
        time.sleep(0.5)  # the probe's connection ended
        return True

    def __enter__(self):
        return self

    def __exit__(self, tipo, *_):
        if tipo is not None:  # what the program said, for the failure
            with open(os.path.join(self.pasta, "saida.txt")) as f:
                sys.stderr.write("--- %s's output ---\n%s" % (self.nome, f.read()[-3000:]))
        self.processo.terminate()
        try:
            self.processo.wait(30)
        except subprocess.TimeoutExpired:
            self.processo.kill()
            self.processo.wait()
        self.saida.close()
        shutil.rmtree(self.pasta, ignore_errors=True)

    def enviar(self, dados, vezes=1):
        """One job: ADados VEZES times on one connection, then closed."""
        with socket.create_connection(("127.0.0.1", self.porta)) as s:
            for _ in range(vezes):
                s.sendall(dados)


def piso(args, bytes_, jobs, juntos=False):
    comando = [os.path.join(args.build, "bench", "spoolhub_floor_bench"), "--queue", args.queue,
               "--bytes", str(bytes_), "--jobs", str(jobs)] + (["--together"] if juntos else [])
    saida = subprocess.run(comando, check=True, capture_output=True, text=True).stdout
    latencias = [float(l.split()[1]) for l in saida.splitlines() if l.startswith("latency_ms")]
    total = [float(l.split()[1]) for l in saida.splitlines() if l.startswith("total_s")]
    cpu = [float(l.split()[1]) for l in saida.splitlines() if l.startswith("cpu_ms_per_job")]
    return latencias, (total[0] if total else None), cpu[0]


def resumo(razoes):
    return "%.2fx (%.2f-%.2f over %d)" % (statistics.median(razoes), min(razoes), max(razoes),
                                         len(razoes))


def linha(medida, resultado, notas):
    print("| %s | %s | %s |" % (medida, resultado, notas), flush=True)


def programas(args):
    lista = [("service", args.service or os.path.join(args.build, "bin", "spoolhub-service"))]
    janela = args.window or os.path.join(args.build, "bin", "spoolhub")
    if os.path.exists(janela):
        lista.append(("window", janela))
    return lista


def medir_latencia(args):
    pasta = os.path.join(os.environ["SPOOLHUB_SINK_ROOT"], args.queue)
    for nome, binario in programas(args):
        razoes_lat, razoes_cpu, medianas, cpus, pisos, cpus_piso = [], [], [], [], [], []
        with Programa(binario, args.queue, nome) as programa:
            programa.enviar(TICKET)  # the first job opens the printer's connection
            time.sleep(1)
            for _ in range(args.repeats):
                latencias_piso, _, cpu_piso = piso(args, len(TICKET), args.tickets)
                latencias = []
                cpu_antes = cpu_ms(programa.processo.pid)
                for _ in range(args.tickets):
                    antes = chegados(pasta)
                    inicio = time.monotonic()
                    programa.enviar(TICKET)
                    aguardar_chegada(pasta, antes + 1)
                    latencias.append((time.monotonic() - inicio) * 1000)
                cpu = (cpu_ms(programa.processo.pid) - cpu_antes) / args.tickets
                esvaziar(pasta)
                medianas.append(statistics.median(latencias))
                pisos.append(statistics.median(latencias_piso))
                cpus.append(cpu)
                cpus_piso.append(cpu_piso)
                razoes_lat.append(medianas[-1] / pisos[-1])
                razoes_cpu.append(cpu / cpu_piso if cpu_piso > 0 else float("nan"))
        linha("latency per 2 KiB job, %s (connect to arrival at the sink; %d jobs one at a time "
              "per repeat)" % (nome, args.tickets), resumo(razoes_lat) + " the floor",
              "median %.2f ms against the floor's %.2f ms" % (statistics.median(medianas),
                                                              statistics.median(pisos)))
        linha("CPU per 2 KiB job, %s (whole process)" % nome, resumo(razoes_cpu) + " the floor",
              "median %.3f ms; the floor's client spends %.3f ms in its four calls"
              % (statistics.median(cpus), statistics.median(cpus_piso)))


def medir_ociosas(args, total=1000, segundos=10.0):
    binario = programas(args)[0][1]
    with Programa(binario, args.queue, "service") as programa:
        pid = programa.processo.pid
        time.sleep(1)
        antes = trocas_de_contexto(pid)
        time.sleep(segundos)
        sem = (trocas_de_contexto(pid) - antes) / segundos
        conexoes = []
        for _ in range(total):
            conexoes.append(socket.create_connection(("127.0.0.1", programa.porta)))
        time.sleep(3)  # every connection accepted and waiting
        threads = len(os.listdir("/proc/%d/task" % pid))
        antes = trocas_de_contexto(pid)
        time.sleep(segundos)
        com = (trocas_de_contexto(pid) - antes) / segundos
        for c in conexoes:
            c.close()
    linha("wake-ups per second, service, %d idle connections (context switches of all its "
          "threads over %.0f s)" % (total, segundos),
          "%.0f/s (%.0f/s more than with none)" % (com, com - sem),
          "%d threads in the service while they were open; the floor holds no connection, so "
          "an idle connection should cost 0" % threads)


def medir_grandes(args, bytes_, jobs, nome):
    pasta = os.path.join(os.environ["SPOOLHUB_SINK_ROOT"], args.queue)
    bloco = bytes(i * 13 % 256 for i in range(8 << 20))
    binario = programas(args)[0][1]
    razoes, tempos, pisos = [], [], []
    with Programa(binario, args.queue, "service") as programa:
        programa.enviar(TICKET)
        time.sleep(1)
        esvaziar(pasta)
        for _ in range(args.repeats):
            _, total_piso, _ = piso(args, bytes_, jobs, juntos=True)
            esvaziar(pasta)
            antes = chegados(pasta)
            inicio = time.monotonic()
            for _ in range(jobs):
                programa.enviar(bloco, bytes_ // len(bloco))
            aguardar_chegada(pasta, antes + jobs)
            tempos.append(time.monotonic() - inicio)
            esvaziar(pasta)
            pisos.append(total_piso)
            razoes.append(tempos[-1] / total_piso)
    linha("%s, service (first byte sent to the last job's arrival at the sink)" % nome,
          resumo(razoes) + " the floor",
          "median %.2f s against the floor's %.2f s" % (statistics.median(tempos),
                                                      statistics.median(pisos)))


MEDIDAS = {
    "latency": medir_latencia,
    "wakeups": medir_ociosas,
    "gib": lambda args: medir_grandes(args, 1 << 30, 1, "one 1 GiB job"),
    "mib50": lambda args: medir_grandes(args, 50 << 20, 50, "50 jobs of 50 MiB one after another"),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--queue", default="Bench")
    parser.add_argument("--only", default=",".join(MEDIDAS))
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--tickets", type=int, default=100)
    # Other builds of the programs, to set one beside another against the floor.
    parser.add_argument("--service")
    parser.add_argument("--window")
    args, _ = parser.parse_known_args()
    escolhidas = [n for n in args.only.split(",") if n in MEDIDAS]
    if not escolhidas:
        return
    print("| measure against the libcups floor | ratio to the floor | notes |\n|---|---|---|",
          flush=True)
    for nome in escolhidas:
        MEDIDAS[nome](args)


if __name__ == "__main__":
    main()
