-- Database layout as of version 1_76, the oldest layout the shipped upgrade
-- scripts start from. Lines marked "@since N" (or blocks between
-- "@begin-since N" and "@end-since") exist only from version N on; the
-- database tool drops them when it builds an older layout for tests.

CREATE TABLE nastaveni (
  proxy INTEGER NOT NULL DEFAULT 0,
  proxy_ie INTEGER NOT NULL DEFAULT 0,
  proxy_adresa VARCHAR(255) DEFAULT '',
  proxy_port INTEGER DEFAULT 0,
  proxy_uzivatel VARCHAR(100) DEFAULT '',
  proxy_heslo VARCHAR(100) DEFAULT '',
  aktualizace INTEGER NOT NULL DEFAULT 1,
  urlseznam VARCHAR(255) DEFAULT '',
  duplicita BOOLEAN DEFAULT 1, -- @since 132
  verzeDB VARCHAR(10) NOT NULL,
  aktuality_hash VARCHAR(64) DEFAULT ''
);

CREATE TABLE prihlasovani (
  uzivatel VARCHAR(20) NOT NULL PRIMARY KEY,
  heslo VARCHAR(40),
  jmeno VARCHAR(50),
  prijmeni VARCHAR(50),
  opravneni VARCHAR(20),
  idreg INTEGER,
  kodzak INTEGER,
  datum_prihlaseni DATETIME
);

CREATE TABLE typvyplatneho (
  typ INTEGER NOT NULL,
  popis VARCHAR(200),
  popis_zkrac VARCHAR(100),
  druh_zasilky INTEGER NOT NULL,
  sluzby VARCHAR(30) NOT NULL DEFAULT '',
  prevod INTEGER NOT NULL DEFAULT 0, -- @since 120
  aktivni INTEGER NOT NULL DEFAULT 1, -- @since 170
  kvarn_aktivni INTEGER NOT NULL DEFAULT 0, -- @since 170
  kvarn_pocet_listu INTEGER NOT NULL DEFAULT 0 -- @since 170
);
CREATE INDEX ix_typvyplatneho ON typvyplatneho (typ, druh_zasilky, sluzby);

CREATE TABLE brelk_kategorie_zasilky (
  druh_zasilky INTEGER NOT NULL PRIMARY KEY,
  kategorie_nazev VARCHAR(100) NOT NULL,
  kategorie_dodejka INTEGER NOT NULL DEFAULT 0,
  kategorie_doporucene INTEGER NOT NULL DEFAULT 0,
  kategorie_uredni_psani INTEGER NOT NULL DEFAULT 0,
  kategorie_eu INTEGER NOT NULL DEFAULT 0,
  kategorie_cz INTEGER NOT NULL DEFAULT 0,
  kategorie_prioritni INTEGER NOT NULL DEFAULT 0,
  kategorie_svet INTEGER NOT NULL DEFAULT 0, -- @since 170
  poradi_na_web INTEGER NOT NULL DEFAULT 0
);

-- @begin-since 140
CREATE TABLE staty (
  iso CHAR(2) NOT NULL PRIMARY KEY,
  iso3 CHAR(3),
  nazev_statu VARCHAR(100),
  nazev_statu_2 VARCHAR(100),
  dodejka INTEGER NOT NULL DEFAULT 0,
  do_vl_rukou INTEGER NOT NULL DEFAULT 0,
  doporucene INTEGER NOT NULL DEFAULT 0,
  eu INTEGER NOT NULL DEFAULT 0,
  svet INTEGER NOT NULL DEFAULT 0
);
-- @end-since

CREATE TABLE aktuality (
  aktualita_id INTEGER,
  typ INTEGER,
  hash VARCHAR(64),
  datum DATETIME,
  text TEXT
);

CREATE TABLE velmora (
  xmlsoubor VARCHAR(50) NOT NULL PRIMARY KEY,
  xmlsoubor_dodzak VARCHAR(50),
  kodzak INTEGER,
  kodzakzak INTEGER,
  id_registrace INTEGER,
  uzivatel VARCHAR(20),
  typvyplatneho INTEGER,
  druh_zasilky INTEGER,
  sluzba_apost VARCHAR(30),
  typtisku INTEGER DEFAULT 0,
  obalkac4 INTEGER DEFAULT 0,
  logo VARCHAR(100),
  pstran BIGINT DEFAULT 0,
  plistu BIGINT DEFAULT 0,
  typadr INTEGER DEFAULT 0,
  typods INTEGER DEFAULT 0,
  odesilatel_firma VARCHAR(100),
  odesilatel_osoba VARCHAR(100),
  odesilatel_ulice VARCHAR(100),
  odesilatel_cpop VARCHAR(20),
  odesilatel_cori VARCHAR(20),
  odesilatel_obec VARCHAR(100),
  odesilatel_psc VARCHAR(20),
  adresat_osloveni VARCHAR(100),
  adresat_firma VARCHAR(100),
  adresat_osoba VARCHAR(100),
  adresat_ulice VARCHAR(100),
  adresat_cpop VARCHAR(20),
  adresat_cori VARCHAR(20),
  adresat_obec VARCHAR(100),
  adresat_psc VARCHAR(20),
  adresat_iso CHAR(2),
  carovy_kod_adresata VARCHAR(30),
  poukazka INTEGER DEFAULT 0,
  pk_castka VARCHAR(20),
  pk_pred_uctu VARCHAR(10),
  pk_ucet VARCHAR(20),
  pk_kod_banky VARCHAR(10),
  pk_variabilni_symbol VARCHAR(10),
  pk_specificky_symbol VARCHAR(10),
  pk_konstantni_symbol VARCHAR(10),
  pk_zprava_prijemce1 VARCHAR(50),
  pk_zprava_prijemce2 VARCHAR(50),
  pk_ucel_platby VARCHAR(50),
  pk_adr1 VARCHAR(50),
  pk_adr2 VARCHAR(50),
  pk_adr3 VARCHAR(50),
  pk_adr4 VARCHAR(50),
  pk_ods1 VARCHAR(50),
  pk_ods2 VARCHAR(50),
  pk_ods3 VARCHAR(50),
  pk_ods4 VARCHAR(50),
  zpracovani SMALLINT DEFAULT 30,
  zmeneno DATETIME DEFAULT (datetime('now')),
  kodchyby INTEGER DEFAULT 0,
  strchyby VARCHAR(254),
  cena_celkem DECIMAL(18,4) DEFAULT 0,
  kodpodzak VARCHAR(50),
  podcislo VARCHAR(30),
  podaci_posta VARCHAR(100),
  datum_podani DATE,
  id_kosik VARCHAR(50),
  odeslano DATETIME
);

CREATE TABLE brelk_soubory (
  soubor VARCHAR(255) NOT NULL,
  soubor_dodzak VARCHAR(255),
  xmlsoubor VARCHAR(50) NOT NULL,
  poradi INTEGER NOT NULL DEFAULT 0,
  pocet_stran INTEGER DEFAULT 0,
  typtisku INTEGER DEFAULT 0,
  kodzak INTEGER,
  cesta VARCHAR(1024),
  ods_x INTEGER DEFAULT 0,
  ods_y INTEGER DEFAULT 0,
  ods_width INTEGER DEFAULT 0,
  ods_height INTEGER DEFAULT 0,
  adr_x INTEGER DEFAULT 0,
  adr_y INTEGER DEFAULT 0,
  adr_width INTEGER DEFAULT 0,
  adr_height INTEGER DEFAULT 0
);
CREATE INDEX ix_brelk_soubory_xml ON brelk_soubory (xmlsoubor, poradi);

CREATE TABLE brelk_sablona (
  nazev VARCHAR(50),
  typ_adresy INTEGER NOT NULL,
  prednastavena INTEGER NOT NULL DEFAULT 0,
  x INTEGER,
  y INTEGER,
  width INTEGER,
  height INTEGER
);

CREATE TABLE adresati (
  adresati_id INTEGER PRIMARY KEY AUTOINCREMENT,
  osloveni VARCHAR(50),
  firma VARCHAR(100),
  osoba VARCHAR(100),
  ulice VARCHAR(100),
  obec VARCHAR(100),
  cp VARCHAR(20),
  co VARCHAR(20),
  psc VARCHAR(20),
  iso CHAR(2)
);

CREATE TABLE odesilatele (
  odesilatele_id INTEGER PRIMARY KEY AUTOINCREMENT,
  osloveni VARCHAR(50),
  firma VARCHAR(100),
  osoba VARCHAR(100),
  ulice VARCHAR(100),
  obec VARCHAR(100),
  cp VARCHAR(20),
  co VARCHAR(20),
  psc VARCHAR(20),
  logo_id INTEGER
);

CREATE TABLE loga (
  logo_id INTEGER NOT NULL PRIMARY KEY,
  odesilatele_id INTEGER,
  soubor VARCHAR(255),
  datum DATETIME
);

CREATE TABLE zakazka (
  zakazka_id CHAR(36) NOT NULL PRIMARY KEY,
  datum_zalozeni DATETIME DEFAULT (datetime('now')),
  datum_odeslani VARCHAR(19),
  kodobjednavky VARCHAR(50),
  standzak VARCHAR(50),
  jobzak VARCHAR(50),
  poznamka VARCHAR(255),
  pocet_souboru INTEGER DEFAULT 0,
  stav INTEGER DEFAULT 0,
  stav_text VARCHAR(255),
  kodzak VARCHAR(6),
  uzivatel VARCHAR(20)
);

CREATE TABLE zak_soubory (
  zakazka_id CHAR(36) NOT NULL,
  soubor_id CHAR(32) NOT NULL,
  soubor VARCHAR(255),
  cesta VARCHAR(1024),
  velikost BIGINT DEFAULT 0,
  zmeneno DATETIME DEFAULT (datetime('now'))
);
CREATE INDEX ix_zak_soubory ON zak_soubory (zakazka_id);

-- @begin-since 150
CREATE TABLE kvarn_form (
  name VARCHAR(50) NOT NULL,
  name_xml VARCHAR(50),
  name_sql VARCHAR(50),
  type INTEGER NOT NULL DEFAULT 0,
  length INTEGER NOT NULL DEFAULT 0,
  visible INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE kvarn_zasilky (
  xmlsoubor VARCHAR(50) NOT NULL PRIMARY KEY,
  dmID VARCHAR(50),
  adr_carovy_kod VARCHAR(30),
  podaci_kod VARCHAR(30),
  kodzak VARCHAR(6),
  uzivatel VARCHAR(20),
  typ_zalozeni INTEGER,
  pocet_listu INTEGER DEFAULT 0,
  pocet_stran INTEGER DEFAULT 0,
  odeslano DATETIME,
  zmeneno DATETIME DEFAULT (datetime('now')),
  datum_synchronizace DATETIME,
  status_code VARCHAR(10),
  status_message VARCHAR(255),
  cena_postovne DECIMAL(18,4),
  cena_sluzby DECIMAL(18,4),
  typ_archivace INTEGER DEFAULT 0,
  typvyplatneho INTEGER,
  druh_zasilky INTEGER,
  sluzba_apost VARCHAR(30),
  adriso CHAR(2),
  typtisku INTEGER DEFAULT 0,
  obalka_c4 INTEGER DEFAULT 0,
  odsfirma VARCHAR(100),
  odsosoba VARCHAR(100),
  odsulice VARCHAR(100),
  odscp VARCHAR(20),
  odsco VARCHAR(20),
  ods_cast_obce VARCHAR(100),
  odsobec VARCHAR(100),
  odspsc VARCHAR(20),
  ods_carovy_kod VARCHAR(30),
  ods_dopl_info1 VARCHAR(100),
  ods_dopl_info2 VARCHAR(100),
  ods_dopl_info3 VARCHAR(100),
  adrfirma VARCHAR(100),
  adrosloveni VARCHAR(50),
  adrosoba VARCHAR(100),
  adr_nahradni_adresat VARCHAR(100),
  adrulice VARCHAR(100),
  adrcp VARCHAR(20),
  adrco VARCHAR(20),
  adr_cast_obce VARCHAR(100),
  adrobec VARCHAR(100),
  adrpsc VARCHAR(20),
  oznaceni_pisemnosti1 VARCHAR(100),
  oznaceni_pisemnosti2 VARCHAR(100),
  oznaceni_pisemnosti3 VARCHAR(100)
);
CREATE INDEX ix_kvarn_zasilky_dm ON kvarn_zasilky (dmID);
CREATE INDEX ix_kvarn_zasilky_zmeneno ON kvarn_zasilky (zmeneno);

CREATE TABLE kvarn_soubory (
  soubor VARCHAR(255) NOT NULL,
  cesta VARCHAR(1024),
  xmlsoubor VARCHAR(50) NOT NULL,
  kodzak VARCHAR(6),
  poradi INTEGER NOT NULL DEFAULT 0,
  pocet_stran INTEGER DEFAULT 0,
  typtisku INTEGER DEFAULT 0,
  konverze INTEGER DEFAULT 0,
  velikost BIGINT DEFAULT 0
);
CREATE INDEX ix_kvarn_soubory_xml ON kvarn_soubory (xmlsoubor);

CREATE TABLE kvarn_stav (
  dmID VARCHAR(50) NOT NULL,
  podaci_cislo VARCHAR(30),
  kvarn_stav VARCHAR(10),
  stav_popis VARCHAR(255),
  stav_detail VARCHAR(1024),
  stav_datum VARCHAR(23)
);
CREATE INDEX ix_kvarn_stav_dm ON kvarn_stav (dmID);
-- @end-since
