-- Rows shipped with every new database.

INSERT INTO brelk_kategorie_zasilky (druh_zasilky,kategorie_nazev,kategorie_dodejka,kategorie_doporucene,kategorie_uredni_psani,kategorie_eu,kategorie_cz,kategorie_prioritni,poradi_na_web) VALUES (0,'Obyčejné psaní',0,0,0,0,1,1,1);
INSERT INTO brelk_kategorie_zasilky (druh_zasilky,kategorie_nazev,kategorie_dodejka,kategorie_doporucene,kategorie_uredni_psani,kategorie_eu,kategorie_cz,kategorie_prioritni,poradi_na_web) VALUES (1,'Doporučené psaní',0,1,0,0,1,1,2);
INSERT INTO brelk_kategorie_zasilky (druh_zasilky,kategorie_nazev,kategorie_dodejka,kategorie_doporucene,kategorie_uredni_psani,kategorie_eu,kategorie_cz,kategorie_prioritni,poradi_na_web) VALUES (4,'Doporučené psaní s dodejkou',1,1,0,0,1,1,3);
INSERT INTO brelk_kategorie_zasilky (druh_zasilky,kategorie_nazev,kategorie_dodejka,kategorie_doporucene,kategorie_uredni_psani,kategorie_eu,kategorie_cz,kategorie_prioritni,poradi_na_web) VALUES (5,'Úřední psaní',1,1,1,0,1,1,4);
INSERT INTO brelk_kategorie_zasilky (druh_zasilky,kategorie_nazev,kategorie_dodejka,kategorie_doporucene,kategorie_uredni_psani,kategorie_eu,kategorie_cz,kategorie_prioritni,poradi_na_web) VALUES (2,'Obyčejné psaní do zahraničí – EU',0,0,0,1,0,1,5);
INSERT INTO brelk_kategorie_zasilky (druh_zasilky,kategorie_nazev,kategorie_dodejka,kategorie_doporucene,kategorie_uredni_psani,kategorie_eu,kategorie_cz,kategorie_prioritni,poradi_na_web) VALUES (3,'Doporučené psaní do zahraničí – EU',0,1,0,1,0,1,6);
INSERT INTO brelk_kategorie_zasilky (druh_zasilky,kategorie_nazev,kategorie_dodejka,kategorie_doporucene,kategorie_uredni_psani,kategorie_eu,kategorie_cz,kategorie_prioritni,poradi_na_web) VALUES (6,'Doporučené psaní s dodejkou do zahraničí – EU',1,1,0,1,0,1,7);
INSERT INTO brelk_kategorie_zasilky (druh_zasilky,kategorie_nazev,kategorie_dodejka,kategorie_doporucene,kategorie_uredni_psani,kategorie_eu,kategorie_cz,kategorie_prioritni,poradi_na_web) VALUES (7,'Obyčejné psaní do zahraničí – svět',0,0,0,0,0,1,8);
INSERT INTO brelk_kategorie_zasilky (druh_zasilky,kategorie_nazev,kategorie_dodejka,kategorie_doporucene,kategorie_uredni_psani,kategorie_eu,kategorie_cz,kategorie_prioritni,poradi_na_web) VALUES (8,'Doporučené psaní do zahraničí – svět',0,1,0,0,0,1,9);
INSERT INTO brelk_kategorie_zasilky (druh_zasilky,kategorie_nazev,kategorie_dodejka,kategorie_doporucene,kategorie_uredni_psani,kategorie_eu,kategorie_cz,kategorie_prioritni,poradi_na_web) VALUES (9,'Doporučené psaní s dodejkou do zahraničí – svět',1,1,0,0,0,1,10);
UPDATE brelk_kategorie_zasilky SET kategorie_svet = 1 WHERE druh_zasilky IN (7,8,9); -- @since 170

-- Preset address windows (millimetres from the top-left corner of page 1).
INSERT INTO brelk_sablona (nazev,typ_adresy,prednastavena,x,y,width,height) VALUES ('Šablona Velmora – odesílatel',1,1,7,2,72,37);
INSERT INTO brelk_sablona (nazev,typ_adresy,prednastavena,x,y,width,height) VALUES ('Šablona Velmora – adresát',2,1,117,50,71,27);

-- Field table of the conversion submission form.
-- @begin-since 150
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('xmlsoubor','xmlsoubor','xmlsoubor',0,22,0);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('kodzak','kodzak','kodzak',0,6,0);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('uzivatel','uzivatel','uzivatel',0,20,0);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('typvyplatneho','typvyplatneho','typvyplatneho',1,10,0);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('druh_zasilky','druh_zasilky','druh_zasilky',1,10,0);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('sluzba_apost','sluzby','sluzba_apost',0,30,0);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('typtisku','typtisku','typtisku',1,1,0);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('cbArchivace','archivace','typ_archivace',1,2,0);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('pstran','pocet_stran','pocet_stran',1,10,0);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('plistu','pocet_listu','pocet_listu',1,10,0);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('status_code','','status_code',0,10,0);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('status_message','','status_message',0,255,0);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('typ_zalozeni','','typ_zalozeni',1,1,0);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('rzcbISO','adr_iso','adriso',0,2,0);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('chckC4','obalka_c4','obalka_c4',3,1,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtOdsFirma','ods_firma','odsfirma',0,100,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtOdsOsoba','ods_osoba','odsosoba',0,100,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtOdsUlice','ods_ulice','odsulice',0,100,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtOdsCP','ods_cp','odscp',0,20,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtOdsCO','ods_co','odsco',0,20,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtOdsCastObce','ods_cast_obce','ods_cast_obce',0,100,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtOdsObec','ods_obec','odsobec',0,100,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtOdsPsc','ods_psc','odspsc',0,20,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtOdsCarKod','ods_carovy_kod','ods_carovy_kod',0,30,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtOdsDopln1','ods_dopl_info1','ods_dopl_info1',0,100,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtOdsDopln2','ods_dopl_info2','ods_dopl_info2',0,100,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtOdsDopln3','ods_dopl_info3','ods_dopl_info3',0,100,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtAdrOsloveni','adr_osloveni','adrosloveni',0,50,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtAdrFirma','adr_firma','adrfirma',0,100,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtAdrOsoba','adr_osoba','adrosoba',0,100,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtAdrNahradni','adr_nahradni_adresat','adr_nahradni_adresat',0,100,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtAdrUlice','adr_ulice','adrulice',0,100,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtAdrCP','adr_cp','adrcp',0,20,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtAdrCO','adr_co','adrco',0,20,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtAdrCastObce','adr_cast_obce','adr_cast_obce',0,100,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtAdrObec','adr_obec','adrobec',0,100,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtAdrPsc','adr_psc','adrpsc',0,20,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtAdrCarKod','adr_carovy_kod','adr_carovy_kod',0,30,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtOznaceniPS1','oznaceni_pisemnosti1','oznaceni_pisemnosti1',0,100,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtOznaceniPS2','oznaceni_pisemnosti2','oznaceni_pisemnosti2',0,100,1);
INSERT INTO kvarn_form (name,name_xml,name_sql,type,length,visible) VALUES ('edtOznaceniPS3','oznaceni_pisemnosti3','oznaceni_pisemnosti3',0,100,1);
-- @end-since
